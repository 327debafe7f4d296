// Binarization by a window of grey levels, and the grey-level histogram drawn above the
// threshold sliders.
#pragma once

#include <array>
#include <cstdint>

#include "engine/picture/picture.h"

namespace velmora {

// Height in pixels of the histogram panel, and so of its tallest column.
constexpr int kHistogramHeight = 57;

// Leaves a pf1bit picture (palette {black, white}) in which a pixel is black when
// Left <= value <= Right: for pf8bit the value is the pixel's index itself (the palette is not
// consulted), for pf32bit the grey level (blue + green + red) div 3. A pf1bit picture keeps its
// pixels' colours.
void Binarization(Picture& picture, int Left, int Right);
// The same result from `source` into `result`, which keeps its memory when it already holds a
// pf1bit picture of that size: the dialog's preview, redrawn from its backup on every change.
void Binarization(const Picture& source, Picture& result, int Left, int Right);

// The grey level (blue + green + red) div 3 of every pixel of a pf32bit picture, as a pf8bit
// picture with a grey palette, into `levels`, whose memory is kept when it already has that size.
// Binarizing the levels gives exactly the binarization of the pf32bit picture for any Left and
// Right, from a quarter of the memory: what the dialog reads on every slider change.
void GreyLevels(const Picture& pf32bit, Picture& levels);

// How many pixels have each grey level, taken from the pixels' colours (through the palette for
// pf1bit and pf8bit pictures).
std::array<std::uint64_t, 256> GreyHistogram(const Picture& picture);

// Column heights: c * height / m with m the largest count, exact in integers. All zero when every
// count is zero.
std::array<int, 256> HistogramColumns(const std::array<std::uint64_t, 256>& counts,
                                      int height = kHistogramHeight);

}  // namespace velmora
