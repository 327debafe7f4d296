// Brightness and contrast through a 256-entry table per call.
#include "engine/processing/brightness_contrast.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace velmora {

namespace {

// Offsets come from sliders (-127..128) but also from scheme files; 64-bit arithmetic keeps any
// int offset from overflowing.
int clampTo(std::int64_t v, int lo, int hi) {
    return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi));
}

std::array<std::uint8_t, 256> tableFor(int d, int mode) {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        int value = v;
        if (mode == kBrightnessMode) {
            value = BrightnessValue(v, d);
        } else if (mode == kContrastMode) {
            value = ContrastValue(v, d);
        }
        table[v] = static_cast<std::uint8_t>(value);
    }
    return table;
}

}  // namespace

int BrightnessValue(int v, int d) {
    return clampTo(std::int64_t{v} + d, 0, 255);
}

int ContrastValue(int v, int d) {
    const std::int64_t moved = v <= 127 ? std::int64_t{v} - d : std::int64_t{v} + d;
    if (d > 0) {
        return clampTo(moved, 0, 255);
    }
    if (d < 0) {
        return v <= 127 ? clampTo(moved, 0, 127) : clampTo(moved, 127, 255);
    }
    return v;
}

void ChangeImageState(Picture& picture, bool red, bool green, bool blue, int d, int mode) {
    const std::array<std::uint8_t, 256> table = tableFor(d, mode);
    if (picture.format() == PixelFormat::pf8bit) {
        for (int y = 0; y < picture.height(); ++y) {
            std::uint8_t* row = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x) {
                row[x] = table[row[x]];
            }
        }
    } else if (picture.format() == PixelFormat::pf32bit) {
        std::array<std::uint8_t, 256> identity{};
        for (int v = 0; v < 256; ++v) {
            identity[v] = static_cast<std::uint8_t>(v);
        }
        const auto& tb = blue ? table : identity;
        const auto& tg = green ? table : identity;
        const auto& tr = red ? table : identity;
        for (int y = 0; y < picture.height(); ++y) {
            std::uint8_t* p = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x, p += 4) {
                p[0] = tb[p[0]];
                p[1] = tg[p[1]];
                p[2] = tr[p[2]];
                p[3] = 0;
            }
        }
    }
}

}  // namespace velmora
