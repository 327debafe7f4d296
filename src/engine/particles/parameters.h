// The shape parameters of labelled particles, in pixels: each routine fills its fields of every
// entry of Particles from the label map, which it leaves as it found it.
#pragma once

#include "engine/particles/labels.h"

namespace velmora {

// Boundary length: boundary pixels plus 0.2071 per end of each diagonal link between them.
void CalcPerimeter(ParticleLabels& labels);
// Runs CalcPerimeter, then Perimeter² / (12.56 · Square).
void CalcSmoothness(ParticleLabels& labels);
// Twice the largest distance from the box centre to a pixel of the particle (1 for one pixel).
void CalcLength(ParticleLabels& labels);
// Twice the smallest distance from the box centre to a cell of the enlarged box outside the
// particle (1 when the centre itself lies outside).
void CalcThickness(ParticleLabels& labels);
// Runs CalcLength and CalcThickness, then Thickness / Length, at most 1.
void CalcFormFactor(ParticleLabels& labels);
// Diameter of the circle of equal area, with 3.14 for pi.
void CalcDiameter(ParticleLabels& labels);
// Square root of the area.
void CalcDiameterGOST(ParticleLabels& labels);
// Angle in [0, 180) of the line from the box centre to the farthest pixel, counter-clockwise
// from the horizontal; 0 for a one-pixel particle.
void CalcEllipseAng(ParticleLabels& labels);

// Every parameter, the same values as running the routines above one after another, in a few
// shared passes over the map.
void CalcAllParameters(ParticleLabels& labels);

}  // namespace velmora
