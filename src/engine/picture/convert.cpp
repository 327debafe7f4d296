// Pixel format conversions.
#include "engine/picture/convert.h"

#include <array>
#include <cstdlib>
#include <cstring>

namespace velmora {

namespace {

constexpr int kCubeLevels[6] = {0, 51, 102, 153, 204, 255};

std::vector<Rgb> makeHalftonePalette() {
    std::vector<Rgb> palette;
    palette.reserve(256);
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                palette.push_back(makeRgb(kCubeLevels[r], kCubeLevels[g], kCubeLevels[b]));
            }
        }
    }
    // 40 greys spread between the cube's six grey levels (eight in each of the five gaps,
    // the gaps being 51 wide).
    for (int gap = 0; gap < 5; ++gap) {
        for (int k = 1; k <= 8; ++k) {
            const int level = kCubeLevels[gap] + (51 * k + 4) / 9;
            palette.push_back(makeRgb(level, level, level));
        }
    }
    return palette;
}

int squared(int v) { return v * v; }

// Exact nearest entry of the halftone palette: the cube part is separable per channel, and the
// nearest grey to (r, g, b) is the grey nearest to their mean, so both candidates are found
// directly and the closer one wins (cube first on a tie, as it comes first in the palette).
struct HalftoneMatcher {
    std::array<std::uint8_t, 256> cubeIndex{};  // channel value -> cube level index
    std::vector<std::pair<int, int>> greys;     // (level, palette index) of every grey entry

    HalftoneMatcher() {
        for (int v = 0; v < 256; ++v) {
            int best = 0;
            for (int i = 1; i < 6; ++i) {
                if (std::abs(kCubeLevels[i] - v) < std::abs(kCubeLevels[best] - v)) {
                    best = i;
                }
            }
            cubeIndex[v] = static_cast<std::uint8_t>(best);
        }
        const std::vector<Rgb>& palette = halftonePalette();
        for (int i = 0; i < 256; ++i) {
            const Rgb c = palette[i];
            if (redOf(c) == greenOf(c) && greenOf(c) == blueOf(c)) {
                greys.emplace_back(redOf(c), i);
            }
        }
    }

    int match(Rgb c) const {
        const int r = redOf(c), g = greenOf(c), b = blueOf(c);
        const int ri = cubeIndex[r], gi = cubeIndex[g], bi = cubeIndex[b];
        int bestIndex = ri * 36 + gi * 6 + bi;
        int bestDistance = squared(kCubeLevels[ri] - r) + squared(kCubeLevels[gi] - g) +
                           squared(kCubeLevels[bi] - b);
        for (const auto& [level, index] : greys) {
            const int d = squared(level - r) + squared(level - g) + squared(level - b);
            if (d < bestDistance || (d == bestDistance && index < bestIndex)) {
                bestDistance = d;
                bestIndex = index;
            }
        }
        return bestIndex;
    }
};

}  // namespace

const std::vector<Rgb>& halftonePalette() {
    static const std::vector<Rgb> palette = makeHalftonePalette();
    return palette;
}

Picture toPf32bit(const Picture& source) {
    if (source.format() == PixelFormat::pf32bit) {
        return source;
    }
    Picture result(source.width(), source.height(), PixelFormat::pf32bit);
    std::array<std::uint32_t, 256> lut{};
    for (std::size_t i = 0; i < source.palette().size() && i < lut.size(); ++i) {
        lut[i] = source.palette()[i] & 0xFFFFFFu;
    }
    for (int y = 0; y < source.height(); ++y) {
        const std::uint8_t* in = source.scanLine(y);
        auto* out = reinterpret_cast<std::uint32_t*>(result.scanLine(y));
        if (source.format() == PixelFormat::pf8bit) {
            for (int x = 0; x < source.width(); ++x) {
                out[x] = lut[in[x]];
            }
        } else {
            for (int x = 0; x < source.width(); ++x) {
                out[x] = lut[(in[x >> 3] >> (7 - (x & 7))) & 1];
            }
        }
    }
    return result;
}

Picture toPf8bitHalftone(const Picture& source) {
    static const HalftoneMatcher matcher;
    Picture result(source.width(), source.height(), PixelFormat::pf8bit);
    result.setPalette(halftonePalette());
    // Indexed sources have few colours: match each palette entry once.
    if (source.format() != PixelFormat::pf32bit) {
        std::array<std::uint8_t, 256> lut{};
        for (std::size_t i = 0; i < source.palette().size(); ++i) {
            lut[i] = static_cast<std::uint8_t>(matcher.match(source.palette()[i]));
        }
        for (int y = 0; y < source.height(); ++y) {
            std::uint8_t* out = result.scanLine(y);
            for (int x = 0; x < source.width(); ++x) {
                out[x] = lut[source.index(x, y)];
            }
        }
        return result;
    }
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const std::uint32_t*>(source.scanLine(y));
        std::uint8_t* out = result.scanLine(y);
        std::uint32_t lastColour = 0xFFFFFFFFu;
        std::uint8_t lastIndex = 0;
        for (int x = 0; x < source.width(); ++x) {
            const std::uint32_t c = in[x] & 0xFFFFFFu;
            if (c != lastColour) {
                lastColour = c;
                lastIndex = static_cast<std::uint8_t>(matcher.match(c));
            }
            out[x] = lastIndex;
        }
    }
    return result;
}

Picture toPf1bit(const Picture& source) {
    Picture result(source.width(), source.height(), PixelFormat::pf1bit);
    if (source.format() == PixelFormat::pf1bit) {
        // Keep black and white where they are, even under a reversed or coloured palette.
        std::array<int, 2> lut{};
        for (int i = 0; i < 2; ++i) {
            const Rgb c = i < static_cast<int>(source.palette().size()) ? source.palette()[i] : 0;
            lut[i] = greyOf(c) < 128 ? 0 : 1;
        }
        if (lut[0] == 0 && lut[1] == 1) {
            if (source.byteCount() > 0) {
                std::memcpy(result.bits(), source.bits(), source.byteCount());
            }
            return result;
        }
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) {
                result.setIndex(x, y, lut[source.index(x, y)]);
            }
        }
        return result;
    }
    std::array<std::uint8_t, 256> paletteLut{};
    for (std::size_t i = 0; i < source.palette().size(); ++i) {
        paletteLut[i] = greyOf(source.palette()[i]) < 128 ? 0 : 1;
    }
    for (int y = 0; y < source.height(); ++y) {
        std::uint8_t* out = result.scanLine(y);
        const std::uint8_t* in = source.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            int white;
            if (source.format() == PixelFormat::pf8bit) {
                white = paletteLut[in[x]];
            } else {
                std::uint32_t c;
                std::memcpy(&c, in + static_cast<std::size_t>(x) * 4, 4);
                white = greyOf(c) < 128 ? 0 : 1;
            }
            if (white) {
                out[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
            }
        }
    }
    return result;
}

void convertPicture(Picture& picture, PixelFormat format) {
    if (picture.format() == format) {
        return;
    }
    switch (format) {
        case PixelFormat::pf32bit:
            picture = toPf32bit(picture);
            break;
        case PixelFormat::pf8bit:
            picture = toPf8bitHalftone(picture);
            break;
        case PixelFormat::pf1bit:
            picture = toPf1bit(picture);
            break;
    }
}

}  // namespace velmora
