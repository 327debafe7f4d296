// Binarization straight into packed bits, and the histogram counts.
#include "engine/processing/binarization.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/picture/convert.h"

namespace velmora {

namespace {

// One output byte from eight 32-bit pixels. A pixel is white (bit 1) outside the window of
// channel sums lo..hi; comparing sums instead of dividing by 3 keeps it exact and lets the
// compiler vectorise the eight lanes.
inline std::uint8_t packEight(const std::uint8_t* in, int lo, int hi) {
    unsigned byte = 0;
    for (int k = 0; k < 8; ++k) {
        std::uint32_t p;
        std::memcpy(&p, in + 4 * k, 4);
        const int s = static_cast<int>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF));
        byte = (byte << 1) | static_cast<unsigned>((s < lo) | (s > hi));
    }
    return static_cast<std::uint8_t>(byte);
}

void binarize32(const Picture& source, Picture& result, int Left, int Right) {
    // grey = s div 3, so Left <= grey <= Right is 3 * Left <= s <= 3 * Right + 2. Clamping first
    // keeps the products small for bounds from scheme files.
    const int lo = 3 * std::clamp(Left, 0, 256);
    const int hi = 3 * std::clamp(Right, -1, 255) + 2;
    const int width = source.width();
    const int fullBytes = width / 8;
    for (int y = 0; y < source.height(); ++y) {
        const std::uint8_t* in = source.scanLine(y);
        std::uint8_t* out = result.scanLine(y);
        for (int j = 0; j < fullBytes; ++j) {
            out[j] = packEight(in + static_cast<std::size_t>(j) * 32, lo, hi);
        }
        if (const int rest = width - fullBytes * 8) {
            unsigned byte = 0;
            for (int k = 0; k < rest; ++k) {
                std::uint32_t p;
                std::memcpy(&p, in + static_cast<std::size_t>(fullBytes * 8 + k) * 4, 4);
                const int s = static_cast<int>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF));
                byte = (byte << 1) | static_cast<unsigned>((s < lo) | (s > hi));
            }
            out[fullBytes] = static_cast<std::uint8_t>(byte << (8 - rest));
        }
    }
}

void binarize8(const Picture& source, Picture& result, int Left, int Right) {
    std::uint8_t white[256];
    for (int v = 0; v < 256; ++v) {
        white[v] = (v < Left || v > Right) ? 1 : 0;
    }
    const int width = source.width();
    for (int y = 0; y < source.height(); ++y) {
        const std::uint8_t* in = source.scanLine(y);
        std::uint8_t* out = result.scanLine(y);
        unsigned byte = 0;
        int x = 0;
        for (; x < width; ++x) {
            byte = (byte << 1) | white[in[x]];
            if ((x & 7) == 7) {
                out[x >> 3] = static_cast<std::uint8_t>(byte);
                byte = 0;
            }
        }
        if (x & 7) {
            out[x >> 3] = static_cast<std::uint8_t>(byte << (8 - (x & 7)));
        }
    }
}

// floor(a * b / m) for a <= m, without overflow for any 64-bit a and m: the product is built bit
// by bit of b while keeping quotient and remainder.
std::uint64_t mulDiv(std::uint64_t a, std::uint32_t b, std::uint64_t m) {
    std::uint64_t q = 0;
    std::uint64_t r = 0;
    for (int bit = 31; bit >= 0; --bit) {
        q <<= 1;
        if (r >= m - r) {
            r -= m - r;
            q += 1;
        } else {
            r <<= 1;
        }
        if ((b >> bit) & 1) {
            if (r >= m - a) {
                r -= m - a;
                q += 1;
            } else {
                r += a;
            }
        }
    }
    return q;
}

}  // namespace

void Binarization(Picture& picture, int Left, int Right) {
    if (picture.format() == PixelFormat::pf1bit) {
        if (!picture.isEmpty()) {
            picture = toPf1bit(picture);  // monochrome: keeps what is shown under any palette
        }
        return;
    }
    Picture result(picture.width(), picture.height(), PixelFormat::pf1bit);
    if (picture.format() == PixelFormat::pf32bit) {
        binarize32(picture, result, Left, Right);
    } else {
        binarize8(picture, result, Left, Right);
    }
    picture = std::move(result);
}

std::array<std::uint64_t, 256> GreyHistogram(const Picture& picture) {
    std::array<std::uint64_t, 256> counts{};
    if (picture.format() == PixelFormat::pf32bit) {
        // Counting channel sums in four interleaved tables avoids a stall on runs of equal pixels;
        // the sums are folded into grey levels at the end.
        std::vector<std::uint64_t> sums(4 * 768, 0);
        for (int y = 0; y < picture.height(); ++y) {
            const std::uint8_t* p = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x, p += 4) {
                sums[(x & 3) * 768 + p[0] + p[1] + p[2]] += 1;
            }
        }
        for (int s = 0; s < 766; ++s) {
            counts[s / 3] += sums[s] + sums[768 + s] + sums[2 * 768 + s] + sums[3 * 768 + s];
        }
        return counts;
    }
    // Indexed pictures: count the indices, then give each index the grey of its colour (an index
    // past the palette is black).
    std::array<std::uint64_t, 256> perIndex{};
    for (int y = 0; y < picture.height(); ++y) {
        const std::uint8_t* row = picture.scanLine(y);
        for (int x = 0; x < picture.width(); ++x) {
            const int index = picture.format() == PixelFormat::pf8bit
                                  ? row[x]
                                  : (row[x >> 3] >> (7 - (x & 7))) & 1;
            perIndex[index] += 1;
        }
    }
    for (int i = 0; i < 256; ++i) {
        const Rgb c =
            i < static_cast<int>(picture.palette().size()) ? picture.palette()[i] : kBlack;
        counts[greyOf(c)] += perIndex[i];
    }
    return counts;
}

std::array<int, 256> HistogramColumns(const std::array<std::uint64_t, 256>& counts, int height) {
    if (height < 0) {
        throw Error("HistogramColumns: negative height " + std::to_string(height));
    }
    std::array<int, 256> columns{};
    const std::uint64_t m = *std::max_element(counts.begin(), counts.end());
    if (m == 0) {
        return columns;
    }
    for (int i = 0; i < 256; ++i) {
        columns[i] = static_cast<int>(mulDiv(counts[i], static_cast<std::uint32_t>(height), m));
    }
    return columns;
}

}  // namespace velmora
