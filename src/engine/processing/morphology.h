// Morphology of binary pictures with the plus-shaped 3 x 3 element: erosion, dilation, and the
// steps they are made of.
#pragma once

#include <cstdint>

#include "engine/particles/labels.h"
#include "engine/picture/picture.h"

namespace velmora {

// One elementary step over the first rowCount rows and colCount columns of the grid: every cell
// that holds `key`, or whose up, down, left or right neighbour held `key` before the step, holds
// `key` afterwards; the other cells keep their values. Cells outside the table count as not
// holding `key`.
void GrowColour(int rowCount, int colCount, const CellGrid& rows, std::int32_t key);

// n + 1 passes (none for a negative n); each pass grows black once if `dilate` is set and then
// white once if `erode` is set. Pixels are compared as whole 32-bit values of the picture's
// 32-bit view. The result is pf1bit with the palette {black, white}.
void MorphoChange(Picture& picture, bool erode, bool dilate, int n);

}  // namespace velmora
