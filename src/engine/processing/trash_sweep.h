// Small-object removal: small black particles become background, or small white spots become
// particle.
#pragma once

#include <cstdint>

#include "engine/picture/picture.h"

namespace velmora {

// Every 4-connected region of the chosen colour (black when `black` is set, else white) with at
// most maxSize pixels takes the other colour; regions touching the border count like any other.
// Colours are whole 32-bit values of the picture's 32-bit view (black 0, white 0x00FFFFFF); other
// colours are left alone. The result is pf1bit with the palette {black, white}.
void TrashSweep(Picture& picture, bool black, std::int64_t maxSize);

}  // namespace velmora
