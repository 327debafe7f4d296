// Binarization straight into packed bits, and the histogram counts.
#include "engine/processing/binarization.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/error.h"
#include "engine/core/row_blocks.h"
#include "engine/picture/convert.h"

namespace velmora {

namespace {

// Bit order of a packed row: the first pixel in the top bit of a byte. SIMD compare masks come
// out the other way round, first pixel in the low bit.
constexpr std::array<std::uint8_t, 256> kReversedBits = [] {
    std::array<std::uint8_t, 256> table{};
    for (int v = 0; v < 256; ++v) {
        int r = 0;
        for (int bit = 0; bit < 8; ++bit) {
            r |= ((v >> bit) & 1) << (7 - bit);
        }
        table[v] = static_cast<std::uint8_t>(r);
    }
    return table;
}();

// The channel sum of a 32-bit pixel; the reserved byte does not count.
inline int channelSum(const std::uint8_t* pixel) {
    return pixel[0] + pixel[1] + pixel[2];
}

// A pixel is white (bit 1) outside the window of channel sums lo..hi. Comparing sums instead of
// dividing by 3 keeps it exact: grey = s div 3, so Left <= grey <= Right is
// 3 * Left <= s <= 3 * Right + 2.
struct SumWindow {
    int lo;
    int hi;
    SumWindow(int Left, int Right)
        // Clamping first keeps the products small for bounds from scheme files.
        : lo(3 * std::clamp(Left, 0, 256)), hi(3 * std::clamp(Right, -1, 255) + 2) {}
    bool white(int sum) const { return sum < lo || sum > hi; }
};

// Packs pixels [x, width) of a row, x a multiple of 8, with white(x) giving each one's bit, and
// clears the row padding.
template <class White>
void packTail(std::uint8_t* out, int x, int width, std::size_t stride, White white) {
    unsigned byte = 0;
    int filled = 0;
    for (; x < width; ++x) {
        byte = (byte << 1) | static_cast<unsigned>(white(x));
        if (++filled == 8) {
            out[x >> 3] = static_cast<std::uint8_t>(byte);
            byte = 0;
            filled = 0;
        }
    }
    std::size_t next = static_cast<std::size_t>(width) / 8;
    if (filled) {
        out[next++] = static_cast<std::uint8_t>(byte << (8 - filled));
    }
    std::memset(out + next, 0, stride - next);
}

#if defined(__SSE2__)
// The channel sums of four 32-bit pixels in 32-bit lanes.
inline __m128i channelSums(const std::uint8_t* pixels) {
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    return _mm_add_epi32(
        _mm_add_epi32(_mm_and_si128(v, low), _mm_and_si128(_mm_srli_epi32(v, 8), low)),
        _mm_and_si128(_mm_srli_epi32(v, 16), low));
}

// Sixteen white flags (one byte each, first pixel in the low bit) as two packed bytes.
inline void storeSixteen(int bits, std::uint8_t* out) {
    out[0] = kReversedBits[bits & 0xFF];
    out[1] = kReversedBits[bits >> 8];
}
#endif

void binarizeRows32(const Picture& source, Picture& result, const SumWindow& window, int first,
                    int end) {
    const int width = source.width();
    for (int y = first; y < end; ++y) {
        const std::uint8_t* in = source.scanLine(y);
        std::uint8_t* out = result.scanLine(y);
        int x = 0;
#if defined(__SSE2__)
        // Sixteen pixels at a time: channel sums compared, narrowed to one byte per pixel and
        // gathered into sixteen bits.
        const __m128i lo = _mm_set1_epi32(window.lo);
        const __m128i hi = _mm_set1_epi32(window.hi);
        auto whiteLanes = [&](const std::uint8_t* p) {
            const __m128i sum = channelSums(p);
            return _mm_or_si128(_mm_cmplt_epi32(sum, lo), _mm_cmpgt_epi32(sum, hi));
        };
        for (; x + 16 <= width; x += 16) {
            const std::uint8_t* p = in + 4 * static_cast<std::size_t>(x);
            const __m128i a = _mm_packs_epi32(whiteLanes(p), whiteLanes(p + 16));
            const __m128i b = _mm_packs_epi32(whiteLanes(p + 32), whiteLanes(p + 48));
            storeSixteen(_mm_movemask_epi8(_mm_packs_epi16(a, b)), out + (x >> 3));
        }
#endif
        packTail(out, x, width, result.stride(), [&](int px) {
            return window.white(channelSum(in + 4 * static_cast<std::size_t>(px)));
        });
    }
}

void binarizeRows8(const Picture& source, Picture& result, int Left, int Right, int first,
                   int end) {
    std::uint8_t white[256];
    for (int v = 0; v < 256; ++v) {
        white[v] = (v < Left || v > Right) ? 1 : 0;
    }
    const int width = source.width();
    for (int y = first; y < end; ++y) {
        const std::uint8_t* in = source.scanLine(y);
        std::uint8_t* out = result.scanLine(y);
        int x = 0;
#if defined(__SSE2__)
        // A value is inside the window when max(v, Left) and min(v, Right) are both v; bounds
        // outside 0..255 are settled before, so both fit in a byte here.
        if (Left <= 255 && Right >= 0) {
            const __m128i lo = _mm_set1_epi8(static_cast<char>(std::max(Left, 0)));
            const __m128i hi = _mm_set1_epi8(static_cast<char>(std::min(Right, 255)));
            for (; x + 16 <= width; x += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
                const __m128i inside = _mm_and_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, lo), v),
                                                     _mm_cmpeq_epi8(_mm_min_epu8(v, hi), v));
                storeSixteen(~_mm_movemask_epi8(inside) & 0xFFFF, out + (x >> 3));
            }
        }
#endif
        packTail(out, x, width, result.stride(), [&](int px) { return white[in[px]] != 0; });
    }
}

void greyLevelRows(const Picture& source, Picture& levels, int first, int end) {
    const int width = source.width();
    for (int y = first; y < end; ++y) {
        const std::uint8_t* in = source.scanLine(y);
        std::uint8_t* out = levels.scanLine(y);
        int x = 0;
#if defined(__SSE2__)
        // Sums narrowed to 16 bits, then divided by 3 as (s * 0xAAAB) >> 17, which is exact for
        // every sum below 2^16.
        const __m128i third = _mm_set1_epi16(static_cast<short>(0xAAAB));
        auto greys = [&](const std::uint8_t* p) {
            const __m128i s = _mm_packs_epi32(channelSums(p), channelSums(p + 16));
            return _mm_srli_epi16(_mm_mulhi_epu16(s, third), 1);
        };
        for (; x + 16 <= width; x += 16) {
            const std::uint8_t* p = in + 4 * static_cast<std::size_t>(x);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                             _mm_packus_epi16(greys(p), greys(p + 32)));
        }
#endif
        for (; x < width; ++x) {
            out[x] =
                static_cast<std::uint8_t>(channelSum(in + 4 * static_cast<std::size_t>(x)) / 3);
        }
        std::memset(out + width, 0, levels.stride() - static_cast<std::size_t>(width));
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

void Binarization(const Picture& source, Picture& result, int Left, int Right) {
    if (&source == &result) {
        Binarization(result, Left, Right);
        return;
    }
    if (source.format() == PixelFormat::pf1bit) {
        result = source.isEmpty() ? source : toPf1bit(source);
        return;
    }
    result.reshape(source.width(), source.height(), PixelFormat::pf1bit);
    const SumWindow window(Left, Right);
    const bool wide = source.format() == PixelFormat::pf32bit;
    forRowBlocks(source.height(), source.byteCount(), [&](int first, int end) {
        if (wide) {
            binarizeRows32(source, result, window, first, end);
        } else {
            binarizeRows8(source, result, Left, Right, first, end);
        }
    });
}

void Binarization(Picture& picture, int Left, int Right) {
    if (picture.format() == PixelFormat::pf1bit) {
        if (!picture.isEmpty()) {
            picture = toPf1bit(picture);  // monochrome: keeps what is shown under any palette
        }
        return;
    }
    Picture result;
    Binarization(picture, result, Left, Right);
    picture = std::move(result);
}

void GreyLevels(const Picture& pf32bit, Picture& levels) {
    levels.reshape(pf32bit.width(), pf32bit.height(), PixelFormat::pf8bit);
    forRowBlocks(pf32bit.height(), pf32bit.byteCount(),
                 [&](int first, int end) { greyLevelRows(pf32bit, levels, first, end); });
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
