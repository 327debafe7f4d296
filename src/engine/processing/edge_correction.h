// Edge correction: removes the particles cut by the picture border, since they cannot be
// measured whole.
#pragma once

#include "engine/picture/picture.h"

namespace velmora {

// Every 4-connected region of non-white pixels that contains a black pixel of the first or last
// row or column becomes white; every other pixel keeps its value. The pixel format and palette
// stay (an indexed picture without white in its palette gets it appended when there is room,
// otherwise its lightest entry is used).
void IncompleteClean(Picture& picture);

}  // namespace velmora
