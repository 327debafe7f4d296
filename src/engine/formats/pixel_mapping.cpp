// Samples of the decoded files into the picture's rows.
#include <algorithm>

#include "engine/core/error.h"
#include "engine/formats/codecs.h"
#include "engine/formats/sample_range.h"

namespace velmora {

void mapWideSamples(Picture& picture, std::span<const std::uint16_t> samples,
                    std::size_t rowSamples, std::size_t step, std::size_t colours,
                    std::uint32_t max) {
    const bool grey = picture.format() == PixelFormat::pf8bit;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint16_t* in = samples.data() + static_cast<std::size_t>(y) * rowSamples;
        std::uint8_t* out = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x, in += step) {
            if (grey) {
                out[x] = mapSample(in[0], max);
            } else {
                const std::size_t g = colours >= 3 ? 1 : 0;
                const std::size_t b = colours >= 3 ? 2 : 0;
                out[4 * x + 0] = mapSample(in[b], max);
                out[4 * x + 1] = mapSample(in[g], max);
                out[4 * x + 2] = mapSample(in[0], max);
                out[4 * x + 3] = 0;
            }
        }
    }
}

void mapNarrowGrey(Picture& picture, std::span<const std::uint8_t> samples, std::size_t rowSamples,
                   int bits, bool minIsWhite) {
    const unsigned top = (1u << bits) - 1;
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* in = samples.data() + static_cast<std::size_t>(y) * rowSamples;
        std::uint8_t* out = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const unsigned v = std::min<unsigned>(in[x], top);
            const unsigned level = (v * 255u + top / 2) / top;
            out[x] = static_cast<std::uint8_t>(minIsWhite ? 255u - level : level);
        }
    }
}

void mapColour8(Picture& picture, std::span<const std::uint8_t> samples, std::size_t rowSamples,
                std::size_t step) {
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* in = samples.data() + static_cast<std::size_t>(y) * rowSamples;
        std::uint8_t* out = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x, in += step) {
            out[4 * x + 0] = in[2];
            out[4 * x + 1] = in[1];
            out[4 * x + 2] = in[0];
            out[4 * x + 3] = 0;
        }
    }
}

void mapBits(Picture& picture, const std::uint8_t* rows, std::size_t rowBytes, bool invert) {
    const std::size_t used = (static_cast<std::size_t>(picture.width()) + 7) / 8;
    const int tail = picture.width() % 8;
    const std::uint8_t lastMask = tail == 0 ? 0xFF : static_cast<std::uint8_t>(0xFF << (8 - tail));
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* in = rows + static_cast<std::size_t>(y) * rowBytes;
        std::uint8_t* out = picture.scanLine(y);
        for (std::size_t i = 0; i < used; ++i) {
            out[i] = invert ? static_cast<std::uint8_t>(~in[i]) : in[i];
        }
        // Bits past the last pixel stay clear, as in pictures the program makes itself.
        out[used - 1] &= lastMask;
    }
}

}  // namespace velmora
