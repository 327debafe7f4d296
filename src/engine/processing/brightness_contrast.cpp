// Brightness and contrast as saturating byte arithmetic, sixteen bytes at a time.
//
// Both adjustments are, per byte, one of two clamped shifts chosen by the half the value lies in:
//   lower half (v <= 127): min(max(v + add, 0) - sub clamped to 0, cap)
//   upper half (v >= 128): max(min(v + add, 255) - sub clamped to 0, floor)
// Brightness uses the same shift for both halves with cap 255 and floor 0; contrast moves the
// halves apart (d > 0) or towards 127 (d < 0, cap and floor 127). A channel left alone is the
// shift by 0 with cap 255 and floor 0. The tests check every byte and offset against B and C.
#include "engine/processing/brightness_contrast.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Where the compiler can build an AVX2 version beside the baseline one, the processor picks at run
// time: twice the bytes per step brings the adjustment down to the speed of a plain copy.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define VELMORA_AVX2 1
#endif

#include "engine/core/row_blocks.h"

namespace velmora {

namespace {

// Offsets come from sliders (-127..128) but also from scheme files; 64-bit arithmetic keeps any
// int offset from overflowing.
int clampTo(std::int64_t v, int lo, int hi) {
    return static_cast<int>(std::clamp<std::int64_t>(v, lo, hi));
}

// The shift of one byte lane. Lanes repeat every four bytes: blue, green, red, reserved.
struct LaneShift {
    std::uint8_t lowAdd = 0;
    std::uint8_t lowSub = 0;
    std::uint8_t lowCap = 255;
    std::uint8_t highAdd = 0;
    std::uint8_t highSub = 0;
    std::uint8_t highFloor = 0;
    std::uint8_t keep = 0xFF;  // 0 for the reserved byte, which is written as 0

    std::uint8_t apply(std::uint8_t v) const {
        if (v <= 127) {
            const int up = std::min(v + lowAdd, 255);
            return static_cast<std::uint8_t>(std::min(std::max(up - lowSub, 0), int{lowCap}) &
                                             keep);
        }
        const int up = std::min(v + highAdd, 255);
        return static_cast<std::uint8_t>(std::max(std::max(up - highSub, 0), int{highFloor}) &
                                         keep);
    }
};

LaneShift shiftFor(int d, int mode) {
    // Beyond ±255 every value is already clamped, so the shift fits in a byte.
    const int magnitude = static_cast<int>(std::min<std::int64_t>(std::abs(std::int64_t{d}), 255));
    LaneShift shift;
    if (mode == kBrightnessMode) {
        (d > 0 ? shift.lowAdd : shift.lowSub) = static_cast<std::uint8_t>(magnitude);
        shift.highAdd = shift.lowAdd;
        shift.highSub = shift.lowSub;
    } else if (mode == kContrastMode && d > 0) {
        shift.lowSub = static_cast<std::uint8_t>(magnitude);
        shift.highAdd = static_cast<std::uint8_t>(magnitude);
    } else if (mode == kContrastMode && d < 0) {
        shift.lowAdd = static_cast<std::uint8_t>(magnitude);
        shift.lowCap = 127;
        shift.highSub = static_cast<std::uint8_t>(magnitude);
        shift.highFloor = 127;
    }
    return shift;
}

using Lanes = std::array<LaneShift, 4>;

// The seven fields of the lane shifts as rows of `width` bytes, lane k at bytes k, k + 4, ...
template <int width>
struct LaneTable {
    alignas(32) std::uint8_t field[7][width];

    explicit LaneTable(const Lanes& lanes) {
        for (int b = 0; b < width; ++b) {
            const LaneShift& s = lanes[static_cast<std::size_t>(b & 3)];
            const std::uint8_t fields[7] = {s.lowAdd,  s.lowSub,    s.lowCap, s.highAdd,
                                            s.highSub, s.highFloor, s.keep};
            for (int f = 0; f < 7; ++f) {
                field[f][b] = fields[f];
            }
        }
    }
};

#if defined(VELMORA_AVX2)
// Adjusts the first whole multiple of 32 of `count` bytes and returns how many that was.
__attribute__((target("avx2"))) std::size_t adjustBytesAvx2(const std::uint8_t* in,
                                                            std::uint8_t* out, std::size_t count,
                                                            const LaneTable<32>& table) {
    const auto* t = reinterpret_cast<const __m256i*>(table.field);
    const __m256i lowAdd = _mm256_load_si256(t);
    const __m256i lowSub = _mm256_load_si256(t + 1);
    const __m256i lowCap = _mm256_load_si256(t + 2);
    const __m256i highAdd = _mm256_load_si256(t + 3);
    const __m256i highSub = _mm256_load_si256(t + 4);
    const __m256i highFloor = _mm256_load_si256(t + 5);
    const __m256i keep = _mm256_load_si256(t + 6);
    const __m256i zero = _mm256_setzero_si256();
    std::size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
        const __m256i low =
            _mm256_min_epu8(_mm256_subs_epu8(_mm256_adds_epu8(v, lowAdd), lowSub), lowCap);
        const __m256i high =
            _mm256_max_epu8(_mm256_subs_epu8(_mm256_adds_epu8(v, highAdd), highSub), highFloor);
        const __m256i upper = _mm256_cmpgt_epi8(zero, v);  // v >= 128
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                            _mm256_and_si256(_mm256_blendv_epi8(low, high, upper), keep));
    }
    return i;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

// Adjusts `count` bytes; lane k of the pattern applies to the bytes at k, k + 4, k + 8, ...
void adjustBytes(const std::uint8_t* in, std::uint8_t* out, std::size_t count, const Lanes& lanes) {
    std::size_t i = 0;
#if defined(VELMORA_AVX2)
    if (kHaveAvx2 && count >= 32) {
        i = adjustBytesAvx2(in, out, count, LaneTable<32>(lanes));
    }
#endif
#if defined(__SSE2__)
    // i is a multiple of 32 here, so the lanes keep their phase.
    if (count - i >= 16) {
        const LaneTable<16> table(lanes);
        auto row = [&](int f) {
            return _mm_load_si128(reinterpret_cast<const __m128i*>(table.field[f]));
        };
        const __m128i lowAdd = row(0), lowSub = row(1), lowCap = row(2);
        const __m128i highAdd = row(3), highSub = row(4), highFloor = row(5), keep = row(6);
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= count; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            const __m128i low =
                _mm_min_epu8(_mm_subs_epu8(_mm_adds_epu8(v, lowAdd), lowSub), lowCap);
            const __m128i high =
                _mm_max_epu8(_mm_subs_epu8(_mm_adds_epu8(v, highAdd), highSub), highFloor);
            const __m128i upper = _mm_cmplt_epi8(v, zero);  // v >= 128
            const __m128i result =
                _mm_or_si128(_mm_and_si128(upper, high), _mm_andnot_si128(upper, low));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(result, keep));
        }
    }
#endif
    for (; i < count; ++i) {
        out[i] = lanes[i & 3].apply(in[i]);
    }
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

namespace {

bool isIdentity(const Lanes& lanes) {
    const LaneShift same;
    for (const LaneShift& lane : lanes) {
        if (lane.lowAdd != same.lowAdd || lane.lowSub != same.lowSub ||
            lane.lowCap != same.lowCap || lane.highAdd != same.highAdd ||
            lane.highSub != same.highSub || lane.highFloor != same.highFloor) {
            return false;
        }
    }
    return true;
}

// The lanes of one adjustment: the same shift for every byte of a pf8bit picture; per channel,
// with the reserved byte cleared, for pf32bit.
Lanes lanesFor(PixelFormat format, const LaneShift& red, const LaneShift& green,
               const LaneShift& blue) {
    if (format == PixelFormat::pf8bit) {
        return {red, red, red, red};
    }
    Lanes lanes = {blue, green, red, LaneShift{}};
    lanes[3].keep = 0;
    return lanes;
}

// Runs the passes in order from `source` into `result`, row by row so that the later passes find
// the row still in the cache. The first pass always runs: it copies and clears reserved bytes.
void adjustPicture(const Picture& source, Picture& result, const Lanes* passes, int count) {
    if (&source != &result) {
        result.reshape(source.width(), source.height(), source.format());
        result.setPalette(source.palette());
    }
    if (source.format() == PixelFormat::pf1bit) {
        if (&source != &result) {
            std::memcpy(result.bits(), source.bits(), source.byteCount());
        }
        return;
    }
    const std::size_t rowBytes = source.format() == PixelFormat::pf8bit
                                     ? static_cast<std::size_t>(source.width())
                                     : source.stride();
    forRowBlocks(source.height(), 2 * static_cast<std::size_t>(count) * source.byteCount(),
                 [&](int first, int end) {
                     for (int y = first; y < end; ++y) {
                         const std::uint8_t* in = source.scanLine(y);
                         std::uint8_t* out = result.scanLine(y);
                         adjustBytes(in, out, rowBytes, passes[0]);
                         for (int p = 1; p < count; ++p) {
                             adjustBytes(out, out, rowBytes, passes[p]);
                         }
                         if (out != in) {
                             // The padding of an 8-bit row is not a pixel: it stays as the source
                             // has it.
                             std::memcpy(out + rowBytes, in + rowBytes, source.stride() - rowBytes);
                         }
                     }
                 });
}

}  // namespace

void ChangeImageState(const Picture& source, Picture& result, bool red, bool green, bool blue,
                      int d, int mode) {
    const LaneShift shift = shiftFor(d, mode);
    const LaneShift same;
    const Lanes lanes =
        lanesFor(source.format(), red || source.format() == PixelFormat::pf8bit ? shift : same,
                 green ? shift : same, blue ? shift : same);
    adjustPicture(source, result, &lanes, 1);
}

void ApplyImageState(const Picture& source, Picture& result, const ImageStateOffsets& offsets) {
    const Lanes brightness = lanesFor(source.format(), shiftFor(offsets.ID1Red, kBrightnessMode),
                                      shiftFor(offsets.ID1Green, kBrightnessMode),
                                      shiftFor(offsets.ID1Blue, kBrightnessMode));
    const Lanes contrast = lanesFor(source.format(), shiftFor(offsets.ID2Red, kContrastMode),
                                    shiftFor(offsets.ID2Green, kContrastMode),
                                    shiftFor(offsets.ID2Blue, kContrastMode));
    Lanes passes[2];
    int count = 0;
    if (!isIdentity(brightness)) {
        passes[count++] = brightness;
    }
    if (!isIdentity(contrast) || count == 0) {
        passes[count++] = contrast;
    }
    adjustPicture(source, result, passes, count);
}

void ChangeImageState(Picture& picture, bool red, bool green, bool blue, int d, int mode) {
    ChangeImageState(picture, picture, red, green, blue, d, mode);
}

}  // namespace velmora
