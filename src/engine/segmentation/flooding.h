// The building blocks the grain-boundary reconstruction and the separation of touching particles
// share: a relief of 16-bit heights over the picture, Gaussian smoothing into it, seeds at the
// regional maxima deeper than a given depth, and flooding of the relief from the seeds.
//
// Everything here is deterministic: the smoothing works pixel by pixel (so the way rows are split
// across threads does not matter) and the flooding takes pixels of equal height first come, first
// served, so one relief and one set of seeds always give the same regions.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/big_buffer.h"

namespace velmora {
class Picture;
}

namespace velmora::segmentation {

// Heights of a picture's pixels, row after row without padding. A relief is flooded from its
// peaks down: high is inside a region, low is where regions meet.
struct Relief {
    int Width = 0;
    int Height = 0;
    BigVector<std::uint16_t> Heights;

    std::size_t size() const {
        return static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
    }
};

// Pixels are numbered in 32 bits, labels in signed ones.
constexpr std::uint64_t kMaxSegmentedPixels = std::uint64_t{1} << 31;

// Grey levels in 1/256 of a level: smoothing keeps the fractions, which tell apart the pixels of
// a boundary that an 8-bit picture would make a flat plateau of.
constexpr int kLevelScale = 256;

// Gaussian smoothing of 8-bit levels (one byte a pixel, no padding) with standard deviation
// `sigma` pixels, the kernel cut at 3 sigma and the picture's edge pixels repeated beyond it. The
// result is level * kLevelScale, rounded; sigma 0 copies the levels. With `invert` the levels are
// turned upside down first (255 - level), so that a dark phase becomes the high one.
void smoothLevels(const std::uint8_t* levels, int width, int height, double sigma, bool invert,
                  Relief& relief);

// Grey-level opening (erosion, then dilation) by a square of `side` pixels (an even side as well:
// an opening does not depend on where the square's centre lies): peaks and ridges narrower than
// the square are cut down to the level around them. The picture's edge
// pixels are repeated beyond it. A side below 2 copies the relief.
void openRelief(const Relief& relief, int side, Relief& opened);

// Labels (1, 2, ...) of the regional maxima of the relief deeper than `depth`: the h-maxima, the
// regional maxima of the morphological reconstruction by dilation of (height - depth) under the
// height (Soille, "Morphological Image Analysis", 2nd ed., 2003, section 6.3.4), 8-connected. A
// maximum whose height above the pass that joins it to a higher maximum is not more than `depth`
// gives no seed. The reconstruction is Vincent's hybrid algorithm (L. Vincent, "Morphological
// grayscale reconstruction in image analysis: applications and efficient algorithms", IEEE Trans.
// Image Processing 2(2), 1993, 176-201). Pixels outside `mask` (when given: nonzero is inside)
// take no part. `labels` gets one cell a pixel, 0 where no seed lies; returns the number of seeds.
int hMaximaSeeds(const Relief& relief, int depth, const std::uint8_t* mask,
                 BigVector<std::int32_t>& labels);

// Marker-controlled watershed by flooding (F. Meyer, "Topographic distance and watershed lines",
// Signal Processing 38, 1994, 113-125; the ordered-queue form of S. Beucher and F. Meyer, 1993):
// starting from the labelled seeds, every unlabelled 4-neighbour of a labelled pixel takes its
// label and waits in a queue ordered by height, highest first, equal heights in the order they
// came. Pixels outside `mask` stay 0; pixels no seed reaches stay 0.
void floodFromSeeds(const Relief& relief, const std::uint8_t* mask,
                    BigVector<std::int32_t>& labels);

// Seeds given by a binary picture: its particles (4-connected regions of black pixels, as the
// particle labelling finds them), labelled 1, 2, ... in raster order of their first pixel, 0
// elsewhere; returns their number.
int labelBlackRegions(const Picture& binary, BigVector<std::int32_t>& labels);

// A 1 wide separation between regions: of every two 4-adjacent pixels with different nonzero
// labels, the lower one (the left or upper one at equal heights) is marked. No two pixels of
// different regions are then 4-adjacent unless one of them is marked. `marks` gets a byte a pixel.
void markSeparation(const Relief& relief, const BigVector<std::int32_t>& labels,
                    BigVector<std::uint8_t>& marks);

}  // namespace velmora::segmentation
