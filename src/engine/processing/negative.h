// The negative: every colour replaced by its complement (255 - v per channel).
#pragma once

#include "engine/picture/picture.h"

namespace velmora {

// pf32bit: blue, green and red become 255 - v, the reserved byte 0. pf1bit: stays pf1bit with
// the palette {black, white}; each pixel takes the monochrome value of its complemented colour,
// so black and white swap. pf8bit: pixel value v becomes 255 - v and palette entry j the
// complement of old entry 255 - j, so every pixel shows the complement of its colour, nothing is
// quantised, and a grey-ramp picture keeps its ramp with values that still equal grey levels.
void Negativate(Picture& picture);

}  // namespace velmora
