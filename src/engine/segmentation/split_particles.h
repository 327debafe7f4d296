// Separation of touching particles of a binary picture: every particle is flooded from the
// centres of its round parts (the maxima of its distance map), and where two floods meet at a
// neck the particle is cut by a line one pixel wide.
#pragma once

#include <cstdint>

#include "engine/core/big_buffer.h"
#include "engine/picture/picture.h"

namespace velmora::segmentation {

// Squared Euclidean distance of every pixel to the nearest white (background) pixel of a pf1bit
// picture, exact, by the lower-envelope method of P. F. Felzenszwalb, D. P. Huttenlocher,
// "Distance transforms of sampled functions", Theory of Computing 8, 2012, 415-428. Background
// pixels get 0. Only background pixels inside the picture count: a particle cut by the edge is
// taken to go on beyond it. A picture without background gives every pixel
// kNoBackground.
constexpr std::int64_t kNoBackground = std::int64_t{1} << 62;
BigVector<std::int64_t> squaredDistanceToBackground(const Picture& binary);

// A neck must be a pixel narrower on each side than the parts it joins: less is the staircase of
// a digital outline, not a neck.
constexpr double kDefaultSplitDepth = 1.0;

struct SplitResult {
    // pf1bit, palette {black, white}: the particles black, the cuts white.
    Picture Particles;
    int Cuts = 0;  // pixels turned white
};

// Cuts the particles (black pixels) of a pf1bit picture where a part of a particle whose centre
// lies at least `depth` pixels deeper than the neck that joins it to the rest meets another.
// Particles that do not touch, and single round or elongated particles, stay as they are.
// Throws velmora::Error for a picture that is not pf1bit or a depth out of 0..4000.
SplitResult splitTouchingParticles(const Picture& binary, double depth);

}  // namespace velmora::segmentation
