// Conversions between the three pixel formats, as Save and the processing routines use them.
#pragma once

#include <vector>

#include "engine/picture/picture.h"

namespace velmora {

// Every pixel becomes its colour word with the reserved byte 0.
Picture toPf32bit(const Picture& source);

// The 256-colour halftone palette: a 6 x 6 x 6 colour cube followed by 40 greys that the cube
// lacks. Each pixel takes the nearest entry (Euclidean distance in RGB, first entry on a tie).
const std::vector<Rgb>& halftonePalette();
Picture toPf8bitHalftone(const Picture& source);

// Black and white only: a pixel whose grey level (blue + green + red) div 3 is below 128 becomes
// black (index 0), every other pixel white (index 1). A pf1bit source keeps its pixels' colours.
Picture toPf1bit(const Picture& source);

// Converts in place to the given format; nothing happens when the picture already has it.
void convertPicture(Picture& picture, PixelFormat format);

}  // namespace velmora
