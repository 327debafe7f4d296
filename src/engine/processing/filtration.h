// Particle filtration: removal of every particle whose chosen parameter, in calibrated units, lies
// in an open interval; and the removal of a single labelled particle.
#pragma once

#include "engine/particles/labels.h"
#include "engine/picture/picture.h"

namespace velmora {

// Parameter types of a filtration, numbered as in the dialog's list. The value compared is the
// one the measurement table shows: the area times k², the lengths times k, the rest unscaled
// (k being the calibration's XValue, a length per pixel).
inline constexpr int kFiltrationSquare = 1;
inline constexpr int kFiltrationPerimeter = 2;
inline constexpr int kFiltrationLength = 3;
inline constexpr int kFiltrationThickness = 4;
inline constexpr int kFiltrationSmoothness = 5;
inline constexpr int kFiltrationFormFactor = 6;
inline constexpr int kFiltrationDiameter = 7;
inline constexpr int kFiltrationDiameterGOST = 8;
inline constexpr int kFiltrationEllipseAng = 9;

// Labels the picture afresh, computes the parameter of `type` and removes, in the order of their
// numbers, every particle k whose value v (formed in double precision) satisfies From < v < To.
// Returns how many particles were removed.
//
// Bounds that select nothing sensible (From >= To, From < 0, or either not a number) leave the
// picture and the labelling untouched, as the dialog refuses them; a type outside 1..9 throws
// velmora::Error. When a particle was removed, LabelsValid ends false: the map still fits the
// picture, but the records of the removed particles are still counted in ParticleCount, so
// anything that measures from this labelling has to label again.
int Filtration(Picture& picture, ParticleLabels& labels, int type, float From, float To,
               float XValue);

// Turns particle k of the current labelling into background: its label cells become 0 and the
// black region of the picture holding its last cell (raster order) becomes white; the picture
// ends as pf1bit. Nothing happens when LabelsValid is false, k is not a particle number or k has
// no cell left. Throws velmora::Error when the label map does not fit the picture.
void RemoveParticle(Picture& picture, ParticleLabels& labels, int k);

}  // namespace velmora
