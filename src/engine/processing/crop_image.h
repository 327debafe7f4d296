// Cropping a picture to the rectangle between two corner points.
#pragma once

#include "engine/picture/picture.h"

namespace velmora {

// The picture becomes the part of it between columns min(sx, x) and max(sx, x) and rows
// min(sy, y) and max(sy, y), the larger bounds exclusive: |x - sx| by |y - sy| pixels, in the
// source's pixel format and palette. Pixels of the rectangle outside the source (a replayed
// rectangle may reach past a smaller picture) are background: white, or for a palette without
// white its brightest entry. A rectangle of width or height 0 gives an empty picture. Throws
// velmora::Error when the rectangle is larger than a picture can be or memory runs out.
void CropImage(Picture& picture, int sx, int x, int sy, int y);

// The same part as a new picture, the source left as it is.
Picture croppedImage(const Picture& picture, int sx, int x, int sy, int y);

}  // namespace velmora
