// Caliper (Feret) diameters and the convex hull of labelled particles.
//
// A caliper diameter in a direction is the distance between two parallel lines perpendicular to
// it that touch the particle on either side (the Feret diameter of ISO 9276-6, clause 8 "Feret
// diameter", whose largest value ISO 945-4 uses in its shape factors of graphite). Each pixel is
// taken as a disc of unit diameter at its centre (an ellipse of axes xSize and ySize in
// calibrated units), so a particle's caliper diameter is the extent of the hull of its pixel
// centres plus the extent of one pixel: one pixel measures 1 and 1, a row of n pixels n and 1,
// and a drawn disc or rectangle its own diameters to about a pixel in every direction. (The
// hull of the pixel corners would add up to sqrt(2) along the diagonals: a disc of diameter 40
// would read 41.2.) The hull area is that of the pixel squares' corners.
//
// With square pixels the angle of the largest diameter is that of the farthest pair of pixel
// centres: exact for the convex polygon through the drawn centres, which is drawn as the same
// picture as the shape it came from. Where the largest diameter of that shape ends at a blunt
// corner, the two directions may differ by several degrees (a 60 x 20 rectangle by up to
// 3.5°, a 40 x 10 one by up to 13°), and no measurement of the picture alone can tell which
// shape was drawn.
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
    double HullArea = 0;    // area of the convex hull of the pixel squares
    double Convexity = 0;   // particle area / hull area, in (0, 1]
};

// Entry k describes particle k (ParticleCount + 1 entries, entry 0 unused). Needs the labels
// and every Particles[k].Square; reads the label map once.
std::vector<TFeret> CalcFeret(const ParticleLabels& labels, double xSize, double ySize);

// The same for particle k alone (1 <= k <= ParticleCount).
TFeret FeretOfParticle(const ParticleLabels& labels, int k, double xSize, double ySize);

}  // namespace velmora
