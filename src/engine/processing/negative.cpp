// The negative for the three pixel formats.
#include "engine/processing/negative.h"

#include <cstring>
#include <vector>

namespace velmora {

namespace {

Rgb complementOf(Rgb c) {
    return ~c & 0xFFFFFFu;
}

Rgb paletteColour(const Picture& picture, int index) {
    // Indices past the palette read as black, as everywhere else.
    return index < static_cast<int>(picture.palette().size()) ? picture.palette()[index] & 0xFFFFFFu
                                                              : kBlack;
}

void negate1bit(Picture& picture) {
    // Monochrome value of each complemented palette colour: index 1 (white) when its grey level
    // is at least 128.
    int newIndex[2];
    for (int i = 0; i < 2; ++i) {
        newIndex[i] = greyOf(complementOf(paletteColour(picture, i))) >= 128 ? 1 : 0;
    }
    Picture result(picture.width(), picture.height(), PixelFormat::pf1bit);
    const std::size_t rowBytes = (static_cast<std::size_t>(picture.width()) + 7) / 8;
    const int rest = picture.width() % 8;
    const std::uint8_t lastMask = rest ? static_cast<std::uint8_t>(0xFF << (8 - rest)) : 0xFF;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* in = picture.scanLine(y);
        std::uint8_t* out = result.scanLine(y);
        for (std::size_t j = 0; j < rowBytes; ++j) {
            const std::uint8_t b = in[j];
            // Bits with index 1 take newIndex[1], bits with index 0 take newIndex[0].
            const std::uint8_t ones = newIndex[1] ? b : 0;
            const std::uint8_t zeros = newIndex[0] ? static_cast<std::uint8_t>(~b) : 0;
            out[j] = static_cast<std::uint8_t>(ones | zeros);
        }
        if (rowBytes) {
            out[rowBytes - 1] &= lastMask;
        }
    }
    picture = std::move(result);
}

void negate8bit(Picture& picture) {
    std::vector<Rgb> palette(256);
    for (int j = 0; j < 256; ++j) {
        palette[j] = complementOf(paletteColour(picture, 255 - j));
    }
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            row[x] = static_cast<std::uint8_t>(255 - row[x]);
        }
    }
    picture.setPalette(std::move(palette));
}

void negate32bit(Picture& picture) {
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            std::uint32_t p;
            std::memcpy(&p, row + static_cast<std::size_t>(x) * 4, 4);
            p = ~p & 0xFFFFFFu;
            std::memcpy(row + static_cast<std::size_t>(x) * 4, &p, 4);
        }
    }
}

}  // namespace

void Negativate(Picture& picture) {
    switch (picture.format()) {
        case PixelFormat::pf1bit:
            negate1bit(picture);
            break;
        case PixelFormat::pf8bit:
            negate8bit(picture);
            break;
        case PixelFormat::pf32bit:
            negate32bit(picture);
            break;
    }
}

}  // namespace velmora
