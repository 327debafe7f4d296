// Smoothing, h-maxima seeds and flooding over a 16-bit relief.
#include "engine/segmentation/flooding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "engine/core/row_blocks.h"
#include "engine/core/union_find.h"
#include "engine/particles/labels.h"
#include "engine/picture/picture.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora::segmentation {

namespace {

constexpr int kMaxHeight = 65535;

std::vector<float> gaussianKernel(double sigma) {
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<double> weights(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const double w = std::exp(-0.5 * (i * i) / (sigma * sigma));
        weights[static_cast<std::size_t>(i + radius)] = w;
        sum += w;
    }
    std::vector<float> kernel(weights.size());
    for (std::size_t i = 0; i < weights.size(); ++i) {
        kernel[i] = static_cast<float>(weights[i] / sum);
    }
    return kernel;
}

}  // namespace

void smoothLevels(const std::uint8_t* levels, int width, int height, double sigma, bool invert,
                  Relief& relief) {
    relief.Width = width;
    relief.Height = height;
    relief.Heights.resize(relief.size());
    const int flip = invert ? 255 : 0;
    const int sign = invert ? -1 : 1;
    if (!(sigma > 0.0)) {
        for (std::size_t i = 0; i < relief.size(); ++i) {
            relief.Heights[i] = static_cast<std::uint16_t>((flip + sign * levels[i]) * kLevelScale);
        }
        return;
    }
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int radius = static_cast<int>(kernel.size() / 2);
    const std::size_t pixels = relief.size();
    // Rows first into floats, then columns. Each block of rows smooths along the rows it needs
    // itself (its own and `radius` more on each side) into a buffer of its own, which stays in
    // the cache for the pass along the columns. Each output pixel depends only on the input, so
    // any split of the rows gives the same result.
    forRowBlocks(height, pixels * 6, [&](int first, int end) {
        const int low = std::max(0, first - radius);
        const int high = std::min(height, end + radius);
        std::vector<float> across(static_cast<std::size_t>(high - low) * width);
        std::vector<float> padded(static_cast<std::size_t>(width + 2 * radius));
        for (int y = low; y < high; ++y) {
            const std::uint8_t* in = levels + static_cast<std::size_t>(y) * width;
            // The row's edge pixels repeated `radius` times beyond it.
            for (int x = 0; x < width; ++x) {
                padded[static_cast<std::size_t>(x + radius)] =
                    static_cast<float>(flip + sign * in[x]);
            }
            std::fill_n(padded.begin(), radius, padded[static_cast<std::size_t>(radius)]);
            std::fill_n(padded.begin() + radius + width, radius,
                        padded[static_cast<std::size_t>(radius + width - 1)]);
            // Tap after tap over the whole row: each pixel's sum grows in the same order as it
            // would pixel by pixel, and the row runs in vector registers.
            float* out = across.data() + static_cast<std::size_t>(y - low) * width;
            std::fill(out, out + width, 0.0f);
            for (std::size_t k = 0; k < kernel.size(); ++k) {
                const float weight = kernel[k];
                const float* p = padded.data() + k;
                for (int x = 0; x < width; ++x) {
                    out[x] += weight * p[x];
                }
            }
        }
        std::vector<float> sum(static_cast<std::size_t>(width));
        for (int y = first; y < end; ++y) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (int k = -radius; k <= radius; ++k) {
                const int row = std::clamp(y + k, 0, height - 1);
                const float* in = across.data() + static_cast<std::size_t>(row - low) * width;
                const float w = kernel[static_cast<std::size_t>(k + radius)];
                for (int x = 0; x < width; ++x) {
                    sum[static_cast<std::size_t>(x)] += w * in[x];
                }
            }
            std::uint16_t* out = relief.Heights.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                const float v = std::clamp(sum[static_cast<std::size_t>(x)] * kLevelScale, 0.0f,
                                           255.0f * kLevelScale);
                // Rounds half away from zero as lround does (v is not negative), without a call.
                out[x] = static_cast<std::uint16_t>(static_cast<int>(static_cast<double>(v) + 0.5));
            }
        }
    });
}

namespace {

// The running minimum or maximum along one row over `before` samples before each, the sample
// itself and `after` samples after it, the row's end pixels repeated beyond it. `padded` is
// scratch of width + before + after samples.
template <class Pick>
void extremeAlongRow(const std::uint16_t* in, std::uint16_t* out, int width, int before, int after,
                     std::uint16_t* padded, Pick pick) {
    std::fill_n(padded, before, in[0]);
    std::copy_n(in, width, padded + before);
    std::fill_n(padded + before + width, after, in[width - 1]);
    // One shifted copy after another folded in, so the row runs in vector registers.
    std::copy_n(padded, width, out);
    for (int k = 1; k <= before + after; ++k) {
        const std::uint16_t* shifted = padded + k;
        for (int x = 0; x < width; ++x) {
            out[x] = pick(out[x], shifted[x]);
        }
    }
}

}  // namespace

void openRelief(const Relief& relief, int side, Relief& opened) {
    opened.Width = relief.Width;
    opened.Height = relief.Height;
    if (side < 2 || relief.size() == 0) {
        opened.Heights = relief.Heights;
        return;
    }
    opened.Heights.resize(relief.size());
    // An opening does not depend on where in the square its centre is put, as long as the
    // dilation takes the square mirrored: an even side is as good as an odd one.
    const int before = (side - 1) / 2;
    const int after = side / 2;
    const int w = relief.Width;
    const int h = relief.Height;
    const std::uint16_t* in = relief.Heights.data();
    auto lower = [](std::uint16_t a, std::uint16_t b) { return std::min(a, b); };
    auto higher = [](std::uint16_t a, std::uint16_t b) { return std::max(a, b); };
    // The erosion and the dilation are both split into a pass along the rows and one along the
    // columns, and all four are done a few rows at a time, with the rows each needs around them
    // done again, in scratch that stays in the cache. Every output pixel is the maximum of
    // minima of the input, the same whichever rows are done together.
    constexpr int kChunk = 32;
    forRowBlocks(h, relief.size() * 4, [&](int first, int end) {
        const std::size_t span = static_cast<std::size_t>(kChunk + 2 * (before + after));
        std::vector<std::uint16_t> across(span * static_cast<std::size_t>(w));
        std::vector<std::uint16_t> eroded(span * static_cast<std::size_t>(w));
        std::vector<std::uint16_t> padded(static_cast<std::size_t>(w + side));
        for (int c0 = first; c0 < end; c0 += kChunk) {
            const int c1 = std::min(end, c0 + kChunk);
            // Eroded rows the dilation of rows c0..c1 reads, and input rows their erosion reads.
            const int lo = std::max(0, c0 - after);
            const int hi = std::min(h, c1 + before);
            const int inLo = std::max(0, lo - before);
            const int inHi = std::min(h, hi + after);
            auto row = [w](std::vector<std::uint16_t>& rows, int r, int base) {
                return rows.data() + static_cast<std::size_t>(r - base) * w;
            };
            for (int r = inLo; r < inHi; ++r) {
                extremeAlongRow(in + static_cast<std::size_t>(r) * w, row(across, r, inLo), w,
                                before, after, padded.data(), lower);
            }
            for (int r = lo; r < hi; ++r) {
                std::uint16_t* o = row(eroded, r, lo);
                std::copy_n(row(across, r, inLo), w, o);
                for (int k = -before; k <= after; ++k) {
                    const std::uint16_t* u = row(across, std::clamp(r + k, 0, h - 1), inLo);
                    for (int x = 0; x < w; ++x) {
                        o[x] = lower(o[x], u[x]);
                    }
                }
            }
            for (int r = lo; r < hi; ++r) {
                extremeAlongRow(row(eroded, r, lo), row(across, r, lo), w, after, before,
                                padded.data(), higher);
            }
            for (int y = c0; y < c1; ++y) {
                std::uint16_t* o = opened.Heights.data() + static_cast<std::size_t>(y) * w;
                std::copy_n(row(across, y, lo), w, o);
                for (int k = -after; k <= before; ++k) {
                    const std::uint16_t* u = row(across, std::clamp(y + k, 0, h - 1), lo);
                    for (int x = 0; x < w; ++x) {
                        o[x] = higher(o[x], u[x]);
                    }
                }
            }
        }
    });
}

namespace {

// The padded layout the seeds and the flooding work in: one pixel more on every side, so that the
// eight neighbours of every picture pixel are plain offsets and no pixel needs a test for the
// picture's edge. Row r of the picture is row r + 1 here, column c is column c + 1.
struct Padded {
    int width = 0;   // picture width + 2
    int height = 0;  // picture height + 2
    std::size_t size() const {
        return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    }
    std::size_t at(int x, int y) const {
        return static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x + 1);
    }
};

// The run along a row of a raster pass of the reconstruction: from the first pixel to the last
// (Forward) or back, each pixel becomes min(max(reach, the pixel done before it), top), where
// `reach` is what the pixel reaches without the pixel done before it and `top` its ceiling.
//
// Each step is the clamp of the step before it to [min(reach, top), top], and a clamp of a clamp
// is a clamp, so eight pixels are done at once in vector registers: the clamps of each pixel and
// those before it are folded together in three steps (one, two and four pixels back), and the
// eight are then applied to the last pixel of the eight before.
template <bool Forward>
void raiseAlong(const std::uint16_t* reach, const std::uint16_t* top, std::uint16_t* out, int w) {
    std::uint16_t last = 0;
    int done = 0;
#if defined(__SSE2__)
    // Unsigned 16-bit maximum and minimum from the saturating difference.
    auto higher = [](__m128i a, __m128i b) { return _mm_add_epi16(_mm_subs_epu16(a, b), b); };
    auto lower = [](__m128i a, __m128i b) { return _mm_sub_epi16(a, _mm_subs_epu16(a, b)); };
    auto clamp = [&](__m128i v, __m128i low, __m128i high) { return lower(higher(v, low), high); };
    const __m128i ones = _mm_set1_epi16(-1);
    for (; done + 8 <= w; done += 8) {
        const int x = Forward ? done : w - 8 - done;
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reach + x));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x));
        // Pixel i's clamp, folded with those of the pixels before it: [low, high].
        __m128i low = lower(r, t);
        __m128i high = t;
        // Lanes shifted `Bytes` bytes towards the later pixels, with the clamp that changes
        // nothing, [0, 65535], coming in.
        auto fold = [&](auto bytes) {
            constexpr int kBytes = decltype(bytes)::value;
            __m128i lowBefore;
            __m128i highBefore;
            if constexpr (Forward) {
                lowBefore = _mm_slli_si128(low, kBytes);
                highBefore =
                    _mm_or_si128(_mm_slli_si128(high, kBytes), _mm_srli_si128(ones, 16 - kBytes));
            } else {
                lowBefore = _mm_srli_si128(low, kBytes);
                highBefore =
                    _mm_or_si128(_mm_srli_si128(high, kBytes), _mm_slli_si128(ones, 16 - kBytes));
            }
            const __m128i newLow = clamp(lowBefore, low, high);
            high = clamp(highBefore, low, high);
            low = newLow;
        };
        fold(std::integral_constant<int, 2>{});
        fold(std::integral_constant<int, 4>{});
        fold(std::integral_constant<int, 8>{});
        const __m128i result = clamp(_mm_set1_epi16(static_cast<short>(last)), low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), result);
        last = static_cast<std::uint16_t>(Forward ? _mm_extract_epi16(result, 7)
                                                  : _mm_extract_epi16(result, 0));
    }
#endif
    for (; done < w; ++done) {
        const int x = Forward ? done : w - 1 - done;
        last = std::min(std::max(reach[x], last), top[x]);
        out[x] = last;
    }
}

}  // namespace

int hMaximaSeeds(const Relief& relief, int depth, const std::uint8_t* mask,
                 BigVector<std::int32_t>& labels) {
    const int w = relief.Width;
    const int h = relief.Height;
    const std::size_t n = relief.size();
    const std::uint16_t* f = relief.Heights.data();
    labels.assign(n, 0);
    if (n == 0) {
        return 0;
    }
    depth = std::clamp(depth, 0, kMaxHeight);
    const Padded pad{w + 2, h + 2};
    const std::ptrdiff_t pw = pad.width;

    // Reconstruction by dilation of g = f - depth under f, 8-connected: a forward and a backward
    // raster pass, then a queue for what the passes leave unfinished. The frame around the
    // picture holds 0 in both f and g: it neither lifts a neighbour nor rises itself, which is
    // what a missing neighbour does.
    //
    // The reconstruction is the one fixpoint of raising each pixel to its highest neighbour
    // without passing f, whatever order the pixels are raised in. So the rows are cut into
    // strips, one a thread, and each strip runs both passes and its own queue as if its
    // neighbour strips were frame; every pixel that could still raise a neighbour across a cut
    // then goes to one queue, which finishes the work alone.
    // F is let go once the reconstruction is done.
    std::optional<BigScratch<std::uint16_t>> ceiling;
    BigScratch<std::uint16_t>& F = ceiling.emplace(pad.size());
    BigScratch<std::uint16_t> G(pad.size());
    std::fill_n(F.data(), pw, std::uint16_t{0});
    std::fill_n(G.data(), pw, std::uint16_t{0});
    std::fill_n(F.data() + pad.at(-1, h), pw, std::uint16_t{0});
    std::fill_n(G.data() + pad.at(-1, h), pw, std::uint16_t{0});
    const int strips = rowBlockCount(h, n * 8);
    auto stripFirst = [&](int s) {
        return static_cast<int>(static_cast<std::int64_t>(h) * s / strips);
    };
    const std::vector<std::uint16_t> frame(static_cast<std::size_t>(w) + 2, 0);
    const std::ptrdiff_t around8[8] = {-pw - 1, -pw, -pw + 1, -1, 1, pw - 1, pw, pw + 1};
    // First in, first out: a pixel raised goes to the back and raises its neighbours in turn.
    // Only pixels from `low` to `high` (padded places) are raised, and no other is read.
    constexpr std::size_t kLookAhead = 16;
    auto finish = [&](std::vector<std::uint32_t>& queue, std::size_t low, std::size_t high) {
        for (std::size_t head = 0; head < queue.size(); ++head) {
            // The rows around a pixel a few turns ahead are asked for now, so they are in the
            // cache when its turn comes.
            if (head + kLookAhead < queue.size()) {
                const std::size_t ahead = queue[head + kLookAhead];
                __builtin_prefetch(&G[ahead - pw]);
                __builtin_prefetch(&G[ahead + pw]);
                __builtin_prefetch(&F[ahead - pw]);
                __builtin_prefetch(&F[ahead + pw]);
            }
            const std::size_t p = queue[head];
            const std::uint16_t gp = G[p];
            for (const std::ptrdiff_t d : around8) {
                const std::size_t q = p + d;
                if (q >= low && q < high && G[q] < gp && G[q] != F[q]) {
                    G[q] = std::min(gp, F[q]);
                    queue.push_back(static_cast<std::uint32_t>(q));
                }
            }
            if (head > (1u << 20) && head * 2 > queue.size()) {
                queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head + 1));
                head = static_cast<std::size_t>(-1);
            }
        }
        queue.clear();
    };
    forRowBlocks(strips, n * 8, [&](int firstStrip, int endStrip) {
        std::vector<std::uint16_t> reach(static_cast<std::size_t>(w) + 2);
        std::vector<std::uint8_t> rise(static_cast<std::size_t>(w) + 2);
        std::vector<std::uint32_t> queue;
        for (int s = firstStrip; s < endStrip; ++s) {
            const int first = stripFirst(s);
            const int end = stripFirst(s + 1);
            for (int y = first; y < end; ++y) {
                const std::uint16_t* in = f + static_cast<std::size_t>(y) * w;
                std::uint16_t* fr = F.data() + pad.at(0, y);
                std::uint16_t* gr = G.data() + pad.at(0, y);
                for (int x = 0; x < w; ++x) {
                    fr[x] = in[x];
                    gr[x] = static_cast<std::uint16_t>(std::max(0, in[x] - depth));
                }
                fr[-1] = fr[w] = gr[-1] = gr[w] = 0;
            }
            // The passes take first what does not depend on the pixel just done (the row
            // before, or after), a whole row at a time, then run along the row.
            for (int y = first; y < end; ++y) {
                std::uint16_t* g = G.data() + pad.at(-1, y);
                const std::uint16_t* fr = F.data() + pad.at(-1, y);
                const std::uint16_t* up = y == first ? frame.data() : g - pw;
                for (int x = 1; x <= w; ++x) {
                    reach[static_cast<std::size_t>(x)] =
                        std::max(std::max(g[x], up[x]), std::max(up[x - 1], up[x + 1]));
                }
                raiseAlong<true>(reach.data() + 1, fr + 1, g + 1, w);
            }
            for (int y = end - 1; y >= first; --y) {
                std::uint16_t* g = G.data() + pad.at(-1, y);
                const std::uint16_t* fr = F.data() + pad.at(-1, y);
                const bool last = y == end - 1;
                const std::uint16_t* down = last ? frame.data() : g + pw;
                const std::uint16_t* fdown = last ? frame.data() : fr + pw;
                for (int x = 1; x <= w; ++x) {
                    reach[static_cast<std::size_t>(x)] =
                        std::max(std::max(g[x], down[x]), std::max(down[x - 1], down[x + 1]));
                }
                raiseAlong<false>(reach.data() + 1, fr + 1, g + 1, w);
                // A later neighbour (right, or in the row below) that could still rise from
                // this pixel sends the pixel to the queue. The row is tested whole first.
                {
                    // Column x + 1 of the padded rows, where the picture's column x lies.
                    const std::uint16_t* __restrict gr = g + 1;
                    const std::uint16_t* __restrict fg = fr + 1;
                    const std::uint16_t* __restrict gd = down + 1;
                    const std::uint16_t* __restrict fd = fdown + 1;
                    std::uint8_t* __restrict sends = rise.data() + 1;
                    const int columns = w;  // not read again through the reference
                    for (int x = 0; x < columns; ++x) {
                        const std::uint16_t v = gr[x];
                        sends[x] =
                            static_cast<std::uint8_t>(((gr[x + 1] < v) & (gr[x + 1] < fg[x + 1])) |
                                                      ((gd[x - 1] < v) & (gd[x - 1] < fd[x - 1])) |
                                                      ((gd[x] < v) & (gd[x] < fd[x])) |
                                                      ((gd[x + 1] < v) & (gd[x + 1] < fd[x + 1])));
                    }
                }
                // Mostly none: eight at a time while all eight stay.
                for (int x = w; x >= 1;) {
                    std::uint64_t eight = 1;
                    if (x >= 8) {
                        std::memcpy(&eight, rise.data() + x - 7, 8);
                    }
                    if (eight == 0) {
                        x -= 8;
                        continue;
                    }
                    if (rise[static_cast<std::size_t>(x)] != 0) {
                        queue.push_back(static_cast<std::uint32_t>(pad.at(x - 1, y)));
                    }
                    --x;
                }
            }
            finish(queue, pad.at(-1, first), pad.at(-1, end));
        }
    });
    std::vector<std::uint32_t> queue;
    // The rows on both sides of every cut were done without the rows across it.
    for (int s = 1; s < strips; ++s) {
        const int cutRow = stripFirst(s);
        for (const int y : {cutRow - 1, cutRow}) {
            for (int x = 0; x < w; ++x) {
                const std::size_t p = pad.at(x, y);
                const std::uint16_t v = G[p];
                for (const std::ptrdiff_t d : around8) {
                    const std::size_t q = p + d;
                    if (G[q] < v && G[q] < F[q]) {
                        queue.push_back(static_cast<std::uint32_t>(p));
                        break;
                    }
                }
            }
        }
    }
    finish(queue, 0, pad.size());
    ceiling.reset();
    // Regional maxima of the reconstruction: 8-connected plateaus with no higher neighbour.
    // Pixels outside the mask, and the frame, take no part.
    //
    // Each row first notes of every pixel, in whole-row steps, whether a neighbour is higher and
    // whether one is as high: on the slopes, where most pixels lie, that settles a pixel on its
    // own. The pixels with a neighbour as high then make runs, consecutive pixels of one height
    // along the row, and a run joins the runs of the row above of its height that touch it. The
    // runs are joined in a union-find where the earlier run stays the root, so the root of a
    // plateau is the run of its first pixel in raster order. A pixel with no neighbour higher or
    // as high is a maximum of one pixel, a run of its own.
    constexpr std::uint8_t kHigher = 1;
    constexpr std::uint8_t kLevel = 2;
    constexpr std::uint8_t kOut = 4;  // outside the mask: never a seed, nobody's neighbour
    auto outside = [&](std::size_t q, int x, int y) {
        return x < 0 || y < 0 || x >= w || y >= h ||
               (mask != nullptr && mask[q - static_cast<std::size_t>(pw + 1 + 2 * y)] == 0);
    };
    // The neighbours of one pixel, one by one, leaving out the frame and the pixels outside the
    // mask.
    auto flagsOf = [&](int x, int y) {
        const std::size_t p = pad.at(x, y);
        if (outside(p, x, y)) {
            return kOut;
        }
        std::uint8_t flags = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const std::size_t q = pad.at(x + dx, y + dy);
                if ((dx != 0 || dy != 0) && !outside(q, x + dx, y + dy)) {
                    flags |= G[q] > G[p] ? kHigher : 0;
                    flags |= G[q] == G[p] ? kLevel : 0;
                }
            }
        }
        return flags;
    };
    // With a mask: which pixels take part, with the frame out, so the eight neighbours of a row
    // are taken in whole-row steps as well.
    BigVector<std::uint8_t> inside;
    if (mask != nullptr) {
        inside.assign(pad.size(), 0);
        forRowBlocks(h, n * 2, [&](int first, int end) {
            for (int y = first; y < end; ++y) {
                const std::uint8_t* m = mask + static_cast<std::size_t>(y) * w;
                std::uint8_t* row = inside.data() + pad.at(0, y);
                for (int x = 0; x < w; ++x) {
                    row[x] = m[x] != 0 ? 1 : 0;
                }
            }
        });
    }
    // The flags of row y into `flags`, all eight neighbours of a pixel at once, so that the row
    // runs in vector registers.
    auto rowFlags = [&](int y, std::uint8_t* __restrict flags) {
        const std::uint16_t* __restrict up = G.data() + pad.at(0, y - 1);
        const std::uint16_t* __restrict g = G.data() + pad.at(0, y);
        const std::uint16_t* __restrict down = G.data() + pad.at(0, y + 1);
        if (mask != nullptr) {
            const std::uint8_t* __restrict inUp = inside.data() + pad.at(0, y - 1);
            const std::uint8_t* __restrict in = inside.data() + pad.at(0, y);
            const std::uint8_t* __restrict inDown = inside.data() + pad.at(0, y + 1);
            for (int x = 0; x < w; ++x) {
                const std::uint16_t v = g[x];
                const int higher =
                    ((up[x - 1] > v) & inUp[x - 1]) | ((up[x] > v) & inUp[x]) |
                    ((up[x + 1] > v) & inUp[x + 1]) | ((g[x - 1] > v) & in[x - 1]) |
                    ((g[x + 1] > v) & in[x + 1]) | ((down[x - 1] > v) & inDown[x - 1]) |
                    ((down[x] > v) & inDown[x]) | ((down[x + 1] > v) & inDown[x + 1]);
                const int level =
                    ((up[x - 1] == v) & inUp[x - 1]) | ((up[x] == v) & inUp[x]) |
                    ((up[x + 1] == v) & inUp[x + 1]) | ((g[x - 1] == v) & in[x - 1]) |
                    ((g[x + 1] == v) & in[x + 1]) | ((down[x - 1] == v) & inDown[x - 1]) |
                    ((down[x] == v) & inDown[x]) | ((down[x + 1] == v) & inDown[x + 1]);
                flags[x] = in[x] ? static_cast<std::uint8_t>(higher | (level << 1)) : kOut;
            }
            return;
        }
        // Without a mask only the frame is left out: the rows inside take all eight neighbours
        // in whole-row steps, and the pixels beside the frame are done again one by one.
        for (int x = 0; x < w; ++x) {
            const std::uint16_t v = g[x];
            const int higher = (up[x - 1] > v) | (up[x] > v) | (up[x + 1] > v) | (g[x - 1] > v) |
                               (g[x + 1] > v) | (down[x - 1] > v) | (down[x] > v) |
                               (down[x + 1] > v);
            const int level = (up[x - 1] == v) | (up[x] == v) | (up[x + 1] == v) | (g[x - 1] == v) |
                              (g[x + 1] == v) | (down[x - 1] == v) | (down[x] == v) |
                              (down[x + 1] == v);
            flags[x] = static_cast<std::uint8_t>(higher | (level << 1));
        }
        flags[0] = flagsOf(0, y);
        flags[w - 1] = flagsOf(w - 1, y);
        if (y == 0 || y == h - 1) {
            for (int x = 0; x < w; ++x) {
                flags[x] = flagsOf(x, y);
            }
        }
    };
    // Plateaus are searched per strip of rows, each strip on a thread, without looking across
    // the cuts: a plateau that crosses a cut is found as one piece on each side. A piece that
    // may matter later (a maximum as far as its own pixels tell, or one on a row beside a cut)
    // is numbered within its strip. The pieces of all strips, taken strip after strip, are then
    // in raster order of their first pixels.
    struct Run {
        // Union-find over the runs of the strip: an earlier run or itself. Once the strip's
        // plateaus are whole, the strip's piece of the run's plateau (from 1), 0 for none.
        std::uint32_t parent;
        std::uint32_t start;  // the place in `labels` of the first pixel
        std::uint32_t length;
        std::uint16_t height;
        bool maximum;  // no pixel has a higher neighbour: of the run, at a root of the plateau
        bool atCut;    // on a row beside a cut: of the run, at a root of the plateau
    };
    struct Piece {
        std::uint32_t parent;  // union-find over the pieces of all strips
        bool maximum;          // no pixel of the piece has a higher neighbour
    };
    struct Strip {
        BigVector<Run> runs;
        std::size_t firstRowEnd = 0;   // runs [0, firstRowEnd) lie on the strip's first row
        std::size_t lastRowBegin = 0;  // runs [lastRowBegin, end) on its last row
        std::vector<Piece> pieces;
    };
    std::vector<Strip> stripRuns(static_cast<std::size_t>(strips));
    // The runs of `above` (a row `w` pixels before the run's) that touch the run [x0, x1] of
    // height v, found from `j` on: `j` moves past the runs that end before the run does not
    // reach them, which no later run of the row reaches either.
    auto touching = [](const BigVector<Run>& above, std::size_t& j, std::size_t aboveEnd,
                       std::size_t aboveRow, int x0, int x1, auto&& meet) {
        while (j < aboveEnd &&
               static_cast<std::int64_t>(above[j].start + above[j].length - aboveRow) < x0) {
            ++j;
        }
        for (std::size_t k = j;
             k < aboveEnd && above[k].start - aboveRow <= static_cast<std::size_t>(x1) + 1; ++k) {
            meet(k);
        }
    };
    forRowBlocks(strips, n * 8, [&](int firstStrip, int endStrip) {
        std::vector<std::uint8_t> flags(static_cast<std::size_t>(w));
        for (int s = firstStrip; s < endStrip; ++s) {
            const int first = stripFirst(s);
            const int end = stripFirst(s + 1);
            Strip& strip = stripRuns[static_cast<std::size_t>(s)];
            BigVector<Run>& runs = strip.runs;
            // Plateaus on slopes are mostly one run a row or less.
            runs.reserve(static_cast<std::size_t>(end - first) * w / 8 + 1);
            const auto parentOf = [&](std::uint32_t i) -> std::uint32_t& { return runs[i].parent; };
            std::size_t aboveBegin = 0;
            std::size_t aboveEnd = 0;
            for (int y = first; y < end; ++y) {
                rowFlags(y, flags.data());
                const std::uint16_t* g = G.data() + pad.at(0, y);
                const std::size_t row = static_cast<std::size_t>(y) * w;
                const std::size_t rowBegin = runs.size();
                const bool atCut = (s > 0 && y == first) || (s + 1 < strips && y == end - 1);
                std::size_t j = aboveBegin;
                for (int x = 0; x < w;) {
                    const std::uint8_t a = flags[x];
                    if ((a & (kLevel | kOut)) != kLevel) {
                        if (a == 0) {
                            const auto i = static_cast<std::uint32_t>(runs.size());
                            runs.push_back(
                                {i, static_cast<std::uint32_t>(row + x), 1, g[x], true, atCut});
                        }
                        ++x;
                        continue;  // on a slope or outside
                    }
                    const std::uint16_t v = g[x];
                    const int x0 = x;
                    std::uint8_t anyHigher = a;
                    for (++x; x < w && (flags[x] & (kLevel | kOut)) == kLevel && g[x] == v; ++x) {
                        anyHigher |= flags[x];
                    }
                    const auto i = static_cast<std::uint32_t>(runs.size());
                    runs.push_back({i, static_cast<std::uint32_t>(row + x0),
                                    static_cast<std::uint32_t>(x - x0), v,
                                    (anyHigher & kHigher) == 0, atCut});
                    touching(runs, j, aboveEnd, row - w, x0, x - 1, [&](std::size_t k) {
                        if (runs[k].height != v) {
                            return;
                        }
                        const auto [keep, gone] =
                            unionJoin(parentOf, i, static_cast<std::uint32_t>(k));
                        if (keep != gone) {
                            runs[keep].maximum = runs[keep].maximum && runs[gone].maximum;
                            runs[keep].atCut = runs[keep].atCut || runs[gone].atCut;
                        }
                    });
                }
                aboveBegin = rowBegin;
                aboveEnd = runs.size();
                if (y == first) {
                    strip.firstRowEnd = runs.size();
                }
                if (y == end - 1) {
                    strip.lastRowBegin = rowBegin;
                }
            }
            // Every run's parent is an earlier run, which by now holds the piece of the plateau.
            for (std::uint32_t i = 0; i < runs.size(); ++i) {
                Run& run = runs[i];
                if (run.parent != i) {
                    run.parent = runs[run.parent].parent;
                } else if (run.maximum || run.atCut) {
                    strip.pieces.push_back({0, run.maximum});
                    run.parent = static_cast<std::uint32_t>(strip.pieces.size());
                } else {
                    run.parent = 0;
                }
            }
        }
    });
    // The pieces of one plateau on the two sides of a cut meet as 8-neighbours of equal height.
    std::vector<std::uint32_t> firstPiece(static_cast<std::size_t>(strips) + 1, 0);
    for (int s = 0; s < strips; ++s) {
        firstPiece[static_cast<std::size_t>(s) + 1] =
            firstPiece[static_cast<std::size_t>(s)] +
            static_cast<std::uint32_t>(stripRuns[static_cast<std::size_t>(s)].pieces.size());
    }
    std::vector<Piece> pieces;
    pieces.reserve(firstPiece.back());
    for (Strip& strip : stripRuns) {
        pieces.insert(pieces.end(), strip.pieces.begin(), strip.pieces.end());
        std::vector<Piece>().swap(strip.pieces);
    }
    for (std::uint32_t i = 0; i < pieces.size(); ++i) {
        pieces[i].parent = i;
    }
    const auto pieceParent = [&](std::uint32_t i) -> std::uint32_t& { return pieces[i].parent; };
    for (int s = 1; s < strips; ++s) {
        const Strip& upper = stripRuns[static_cast<std::size_t>(s) - 1];
        const Strip& lower = stripRuns[static_cast<std::size_t>(s)];
        const std::size_t row = static_cast<std::size_t>(stripFirst(s)) * w;
        std::size_t j = upper.lastRowBegin;
        for (std::size_t i = 0; i < lower.firstRowEnd; ++i) {
            const Run& run = lower.runs[i];
            const auto x0 = static_cast<int>(run.start - row);
            touching(upper.runs, j, upper.runs.size(), row - w, x0,
                     x0 + static_cast<int>(run.length) - 1, [&](std::size_t k) {
                         const Run& other = upper.runs[k];
                         if (other.height != run.height) {
                             return;
                         }
                         // The earlier piece stays the root; a plateau is a maximum only if
                         // every piece of it is.
                         const auto [keep, gone] = unionJoin(
                             pieceParent,
                             firstPiece[static_cast<std::size_t>(s) - 1] + other.parent - 1,
                             firstPiece[static_cast<std::size_t>(s)] + run.parent - 1);
                         if (keep != gone) {
                             pieces[keep].maximum = pieces[keep].maximum && pieces[gone].maximum;
                         }
                     });
        }
    }
    // Seeds numbered in raster order of their first pixels, that is in the order of the first
    // piece of each plateau.
    std::vector<std::int32_t> number(pieces.size(), 0);
    int count = 0;
    for (std::uint32_t i = 0; i < pieces.size(); ++i) {
        const std::uint32_t r = unionRoot(pieceParent, i);
        if (r == i && pieces[i].maximum) {
            number[i] = ++count;
        }
        number[i] = number[r];
    }
    forRowBlocks(strips, n * 8, [&](int firstStrip, int endStrip) {
        for (int s = firstStrip; s < endStrip; ++s) {
            // Piece k of the strip (numbered from 1) is piece offset + k - 1 of all.
            const std::int32_t* numbers = number.data() + firstPiece[static_cast<std::size_t>(s)];
            BigVector<Run>& runs = stripRuns[static_cast<std::size_t>(s)].runs;
            for (const Run& run : runs) {
                if (run.parent != 0 && numbers[run.parent - 1] != 0) {
                    std::fill_n(labels.data() + run.start, run.length, numbers[run.parent - 1]);
                }
            }
            BigVector<Run>().swap(runs);
        }
    });
    return count;
}

namespace {

// The flood over padded labels of type Label, whose value `taken` marks the frame and the pixels
// outside the mask that no seed holds: no flood takes them over, so a pixel's four neighbours
// are plain offsets. A narrower type than the labels' own halves the memory the flood runs
// through, when every seed's number fits in it.
template <class Label>
void floodPadded(const Relief& relief, const std::uint8_t* mask, Label taken,
                 BigVector<std::int32_t>& labels) {
    const int w = relief.Width;
    const int h = relief.Height;
    const std::size_t n = relief.size();
    const std::uint16_t* f = relief.Heights.data();
    const Padded pad{w + 2, h + 2};
    const std::ptrdiff_t pw = pad.width;
    // Both maps are written whole, frame included, by the pass below before the flood reads them.
    BigScratch<Label> L(pad.size());
    BigScratch<std::uint16_t> F(pad.size());
    constexpr int kBucketShift = 4;
    constexpr std::size_t kLookAhead = 16;
    constexpr int kBuckets = (kMaxHeight >> kBucketShift) + 1;
    auto bucketOf = [](int height) { return height >> kBucketShift; };
    // A pixel no seed holds, inside the picture and the mask: one the flood may take.
    auto open = [&](std::size_t i) { return labels[i] == 0 && (mask == nullptr || mask[i] != 0); };
    // Every pixel passes through the step of its own height or a higher one: the number of
    // pixels of each step is a good first size for its list. The copies, these counts and the
    // seeded pixels are taken on all cores, each block of rows on its own; the seeded pixels
    // are then queued block after block, so in raster order as one pass would queue them.
    // A seeded pixel whose four neighbours are all held already would be taken from the queue
    // only to find nothing to do: it is not queued, which changes the order of nothing else
    // (large seeds are mostly such pixels).
    std::vector<std::uint32_t> expected(kBuckets, 0);
    std::vector<std::vector<std::uint32_t>> seeded(static_cast<std::size_t>(h));
    std::mutex counting;
    forRowBlocks(h, n * 8, [&](int first, int end) {
        std::vector<std::uint32_t> counts(kBuckets, 0);
        // The frame: the row above the picture and the one below it go with the blocks beside
        // them, the columns left and right of each row with its row.
        auto frameRow = [&](int y) {
            std::fill_n(L.data() + pad.at(-1, y), pw, taken);
            std::fill_n(F.data() + pad.at(-1, y), pw, std::uint16_t{0});
        };
        if (first == 0) {
            frameRow(-1);
        }
        if (end == h) {
            frameRow(h);
        }
        for (int y = first; y < end; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * w;
            Label* lr = L.data() + pad.at(0, y);
            std::uint16_t* fr = F.data() + pad.at(0, y);
            std::copy_n(f + row, w, fr);
            lr[-1] = taken;
            lr[w] = taken;
            fr[-1] = 0;
            fr[w] = 0;
            std::vector<std::uint32_t>& here = seeded[static_cast<std::size_t>(y)];
            for (int x = 0; x < w; ++x) {
                const std::size_t i = row + static_cast<std::size_t>(x);
                const std::int32_t l = labels[i];
                lr[x] = (mask == nullptr || mask[i] != 0 || l > 0) ? static_cast<Label>(l) : taken;
                if (l <= 0) {
                    ++counts[static_cast<std::size_t>(bucketOf(f[i]))];
                } else if ((x > 0 && open(i - 1)) || (x + 1 < w && open(i + 1)) ||
                           (y > 0 && open(i - static_cast<std::size_t>(w))) ||
                           (y + 1 < h && open(i + static_cast<std::size_t>(w)))) {
                    ++counts[static_cast<std::size_t>(bucketOf(f[i]))];
                    here.push_back(static_cast<std::uint32_t>(pad.at(x, y)));
                }
            }
        }
        const std::lock_guard lock(counting);
        for (int b = 0; b < kBuckets; ++b) {
            expected[static_cast<std::size_t>(b)] += counts[static_cast<std::size_t>(b)];
        }
    });
    // A first-in first-out list of pixels per height step, taken from the highest step down; a
    // pixel lower than the one that reached it waits in the current step, so heights taken never
    // rise again. The lists are arrays read in order, so the pixel after next is known long before
    // its turn and the memory it needs is fetched meanwhile.
    //
    // The queue orders by height in steps of 1/16 of a grey level: within a step, first come
    // first served. Fewer, fuller steps let the flood advance as a front across the picture,
    // keeping the pixels it touches next to each other in memory; a step that fine changes
    // nothing a boundary can show.
    std::vector<std::vector<std::uint32_t>> buckets(kBuckets);
    int top = -1;
    for (std::vector<std::uint32_t>& row : seeded) {
        for (const std::uint32_t p : row) {
            const int b = bucketOf(F[p]);
            auto& bucket = buckets[static_cast<std::size_t>(b)];
            if (bucket.empty()) {
                bucket.reserve(expected[static_cast<std::size_t>(b)]);
            }
            bucket.push_back(p);
            top = std::max(top, b);
        }
        std::vector<std::uint32_t>().swap(row);
    }
    for (int level = top; level >= 0; --level) {
        std::vector<std::uint32_t>& bucket = buckets[static_cast<std::size_t>(level)];
        if (bucket.empty()) {
            continue;
        }
        // Indexed, not iterated: pixels join this bucket while it is read.
        for (std::size_t i = 0; i < bucket.size(); ++i) {
            // The pixels of one step lie all over the picture: the rows around a pixel a few
            // turns ahead are asked for now, so they are in the cache when its turn comes.
            if (i + kLookAhead < bucket.size()) {
                const std::size_t ahead = bucket[i + kLookAhead];
                __builtin_prefetch(&L[ahead - pw]);
                __builtin_prefetch(&L[ahead]);
                __builtin_prefetch(&L[ahead + pw]);
                __builtin_prefetch(&F[ahead - pw]);
                __builtin_prefetch(&F[ahead]);
                __builtin_prefetch(&F[ahead + pw]);
            }
            const std::size_t p = bucket[i];
            const Label label = L[p];
            for (const std::ptrdiff_t d : {std::ptrdiff_t{-1}, std::ptrdiff_t{1}, -pw, pw}) {
                const std::size_t q = p + d;
                if (L[q] == 0) {
                    L[q] = label;
                    const int b = std::min(bucketOf(F[q]), level);
                    auto& into = buckets[static_cast<std::size_t>(b)];
                    if (into.capacity() == 0) {
                        into.reserve(expected[static_cast<std::size_t>(b)]);
                    }
                    into.push_back(static_cast<std::uint32_t>(q));
                }
            }
        }
        std::vector<std::uint32_t>().swap(bucket);
    }
    forRowBlocks(h, n * 6, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const Label* from = L.data() + pad.at(0, y);
            std::int32_t* to = labels.data() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                if (from[x] > 0 && from[x] != taken) {
                    to[x] = static_cast<std::int32_t>(from[x]);
                }
            }
        }
    });
}

}  // namespace

void floodFromSeeds(const Relief& relief, const std::uint8_t* mask,
                    BigVector<std::int32_t>& labels) {
    if (relief.size() == 0) {
        return;
    }
    // Labels from 0 to 65534 fit in 16 bits beside the mark 65535 of a pixel no flood takes.
    std::int32_t lowest = 0;
    std::int32_t highest = 0;
    std::mutex joining;
    forRowBlocks(relief.Height, relief.size() * 4, [&](int first, int end) {
        const auto [low, high] =
            std::minmax_element(labels.begin() + static_cast<std::ptrdiff_t>(first) * relief.Width,
                                labels.begin() + static_cast<std::ptrdiff_t>(end) * relief.Width);
        const std::lock_guard lock(joining);
        lowest = std::min(lowest, *low);
        highest = std::max(highest, *high);
    });
    if (lowest >= 0 && highest < 65535) {
        floodPadded<std::uint16_t>(relief, mask, 65535, labels);
    } else {
        floodPadded<std::int32_t>(relief, mask, -1, labels);
    }
}

void markSeparation(const Relief& relief, const BigVector<std::int32_t>& labels,
                    BigVector<std::uint8_t>& marks) {
    const int w = relief.Width;
    const int h = relief.Height;
    const std::uint16_t* f = relief.Heights.data();
    marks.resize(relief.size());
    // Of two 4-adjacent pixels of different regions the lower is marked, the left or upper one at
    // equal heights. Each pixel asks its four neighbours whether it is the one marked, so rows
    // are independent and any split of them across threads gives the same marks.
    forRowBlocks(h, relief.size() * 7, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * w;
            const std::int32_t* l = labels.data() + row;
            const std::uint16_t* fr = f + row;
            const std::int32_t* up = y > 0 ? l - w : nullptr;
            const std::int32_t* down = y + 1 < h ? l + w : nullptr;
            std::uint8_t* m = marks.data() + row;
            for (int x = 0; x < w; ++x) {
                const std::int32_t a = l[x];
                const std::uint16_t v = fr[x];
                auto differs = [a](std::int32_t b) { return a != b && a > 0 && b > 0; };
                // Marked against a later neighbour when not higher than it, against an earlier
                // one when lower than it.
                const bool marked = (x + 1 < w && differs(l[x + 1]) && !(fr[x + 1] < v)) ||
                                    (down != nullptr && differs(down[x]) && !(fr[x + w] < v)) ||
                                    (x > 0 && differs(l[x - 1]) && v < fr[x - 1]) ||
                                    (up != nullptr && differs(up[x]) && v < fr[x - w]);
                m[x] = marked ? 1 : 0;
            }
        }
    });
}

int labelBlackRegions(const Picture& binary, BigVector<std::int32_t>& labels) {
    Picture particles = binary;  // the particle labelling may convert the picture it is given
    ParticleLabels found;
    LabelParticles(particles, found);
    const int w = binary.width();
    const int h = binary.height();
    labels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y) {
        // The map has a margin of two cells on every side.
        const std::int32_t* row = found.LabelMap.row(y + 2) + 2;
        std::copy(row, row + w, labels.data() + static_cast<std::size_t>(y) * w);
    }
    return found.ParticleCount;
}

}  // namespace velmora::segmentation
