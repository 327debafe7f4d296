// Caliper (Feret) diameters and the convex hull of labelled particles.
//
// A particle is taken as the union of its pixel squares, so its outline runs over pixel corners:
// the caliper diameters are those of the convex hull of the corners, exact for that shape. A
// caliper diameter in a direction is the distance between two parallel lines perpendicular to it
// that touch the particle on either side (the Feret diameter of ISO 9276-6, clause 8 "Feret
// diameter", whose largest value ISO 945-4 uses in its shape factors of graphite).
#pragma once

#include <vector>

#include "engine/particles/labels.h"

namespace velmora {

// Lengths and areas in calibrated units (pixel width xSize, pixel height ySize).
struct TFeret {
    double FeretMax = 0;    // largest caliper diameter
    double FeretMin = 0;    // smallest caliper diameter
    double FeretAngle = 0;  // direction of the largest, in [0, 180) degrees counter-clockwise
                            // from the horizontal (the picture's rows run downwards)
    double HullArea = 0;    // area of the convex hull
    double Convexity = 0;   // particle area / hull area, in (0, 1]
};

// Entry k describes particle k (ParticleCount + 1 entries, entry 0 unused). Needs the labels
// and every Particles[k].Square; reads the label map once.
std::vector<TFeret> CalcFeret(const ParticleLabels& labels, double xSize, double ySize);

// The same for particle k alone (1 <= k <= ParticleCount).
TFeret FeretOfParticle(const ParticleLabels& labels, int k, double xSize, double ySize);

}  // namespace velmora
