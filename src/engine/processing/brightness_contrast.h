// Brightness and contrast of grey and colour pictures: one offset applied to every pixel value
// (pf8bit) or to the chosen colour channels (pf32bit).
#pragma once

#include "engine/picture/picture.h"

namespace velmora {

constexpr int kBrightnessMode = 1;
constexpr int kContrastMode = 2;

// B(v, d): v + d, clamped to 0..255.
int BrightnessValue(int v, int d);
// C(v, d): for d > 0 the halves 0..127 and 128..255 move apart by d (clamped to 0 and 255); for
// d < 0 they move towards the middle by |d| and stop at 127.
int ContrastValue(int v, int d);

// mode 1 brightness, mode 2 contrast; any other mode leaves the values as they are. pf8bit: every
// pixel value (the channel flags are ignored, the palette is kept). pf32bit: the chosen bytes of
// every pixel; the reserved byte is written as 0. pf1bit: unchanged.
void ChangeImageState(Picture& picture, bool red, bool green, bool blue, int d, int mode);
// The same from `source` into `result`, whose memory is kept when it already has the source's
// size and format: the dialog's preview, redrawn from its backup on every change.
void ChangeImageState(const Picture& source, Picture& result, bool red, bool green, bool blue,
                      int d, int mode);

// The six offsets of one brightness and contrast step, named after their scheme keys: brightness
// (ID1) and contrast (ID2) of the red, blue and green channels.
struct ImageStateOffsets {
    int ID1Red = 0;
    int ID1Blue = 0;
    int ID1Green = 0;
    int ID2Red = 0;
    int ID2Blue = 0;
    int ID2Green = 0;

    // One brightness and one contrast for all three channels: the only step a grey picture, which
    // has no channels, can take.
    bool sameForEveryChannel() const {
        return ID1Red == ID1Blue && ID1Red == ID1Green && ID2Red == ID2Blue && ID2Red == ID2Green;
    }
    bool operator==(const ImageStateOffsets&) const = default;
};

// The whole step from `source` into `result` (which may be `source`): every channel's brightness
// first, then every channel's contrast, exactly as replaying the step's six calls leaves it.
// pf32bit: each channel by its own offsets, the reserved byte written as 0. pf8bit: every value
// by the red offsets (a grey step holds the same offsets for every channel). pf1bit: unchanged.
void ApplyImageState(const Picture& source, Picture& result, const ImageStateOffsets& offsets);

}  // namespace velmora
