// Smoothing, h-maxima seeds and flooding over a 16-bit relief.
#include "engine/segmentation/flooding.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/row_blocks.h"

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
    // Rows first into floats, then columns; each output pixel depends only on the input, so any
    // split of the rows gives the same result.
    BigVector<float> across(pixels);
    forRowBlocks(height, pixels * 4, [&](int first, int end) {
        std::vector<float> padded(static_cast<std::size_t>(width + 2 * radius));
        for (int y = first; y < end; ++y) {
            const std::uint8_t* in = levels + static_cast<std::size_t>(y) * width;
            for (int x = -radius; x < width + radius; ++x) {
                const int v = in[std::clamp(x, 0, width - 1)];
                padded[static_cast<std::size_t>(x + radius)] = static_cast<float>(flip + sign * v);
            }
            float* out = across.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                const float* p = padded.data() + x;
                float s = 0;
                for (std::size_t k = 0; k < kernel.size(); ++k) {
                    s += kernel[k] * p[k];
                }
                out[x] = s;
            }
        }
    });
    forRowBlocks(height, pixels * 6, [&](int first, int end) {
        std::vector<float> sum(static_cast<std::size_t>(width));
        for (int y = first; y < end; ++y) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (int k = -radius; k <= radius; ++k) {
                const int row = std::clamp(y + k, 0, height - 1);
                const float* in = across.data() + static_cast<std::size_t>(row) * width;
                const float w = kernel[static_cast<std::size_t>(k + radius)];
                for (int x = 0; x < width; ++x) {
                    sum[static_cast<std::size_t>(x)] += w * in[x];
                }
            }
            std::uint16_t* out = relief.Heights.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x) {
                const float v = std::clamp(sum[static_cast<std::size_t>(x)] * kLevelScale, 0.0f,
                                           255.0f * kLevelScale);
                out[x] = static_cast<std::uint16_t>(std::lround(v));
            }
        }
    });
}

namespace {

// One pass of a running minimum or maximum of `side` samples centred on each, along rows or
// along columns, into `out`. Columns are taken a whole row at a time, so both passes read memory
// in order.
template <class Pick>
void runningExtreme(const std::uint16_t* in, std::uint16_t* out, int width, int height, int side,
                    bool alongRows, Pick pick) {
    const int half = side / 2;
    forRowBlocks(height, static_cast<std::size_t>(width) * height * 4, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::uint16_t* o = out + static_cast<std::size_t>(y) * width;
            if (alongRows) {
                const std::uint16_t* r = in + static_cast<std::size_t>(y) * width;
                for (int x = 0; x < width; ++x) {
                    std::uint16_t v = r[x];
                    if (x >= half && x + half < width) {
                        for (int k = -half; k <= half; ++k) {
                            v = pick(v, r[x + k]);
                        }
                    } else {
                        for (int k = -half; k <= half; ++k) {
                            v = pick(v, r[std::clamp(x + k, 0, width - 1)]);
                        }
                    }
                    o[x] = v;
                }
            } else {
                std::copy_n(in + static_cast<std::size_t>(y) * width, width, o);
                for (int k = -half; k <= half; ++k) {
                    const int row = std::clamp(y + k, 0, height - 1);
                    const std::uint16_t* r = in + static_cast<std::size_t>(row) * width;
                    for (int x = 0; x < width; ++x) {
                        o[x] = pick(o[x], r[x]);
                    }
                }
            }
        }
    });
}

}  // namespace

void openRelief(const Relief& relief, int side, Relief& opened) {
    opened.Width = relief.Width;
    opened.Height = relief.Height;
    opened.Heights = relief.Heights;
    if (side < 2 || relief.size() == 0) {
        return;
    }
    side |= 1;
    const int w = relief.Width;
    const int h = relief.Height;
    BigVector<std::uint16_t> scratch(relief.size());
    auto lower = [](std::uint16_t a, std::uint16_t b) { return std::min(a, b); };
    auto higher = [](std::uint16_t a, std::uint16_t b) { return std::max(a, b); };
    runningExtreme(relief.Heights.data(), scratch.data(), w, h, side, true, lower);
    runningExtreme(scratch.data(), opened.Heights.data(), w, h, side, false, lower);
    runningExtreme(opened.Heights.data(), scratch.data(), w, h, side, true, higher);
    runningExtreme(scratch.data(), opened.Heights.data(), w, h, side, false, higher);
}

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

    // Reconstruction by dilation of g = f - depth under f, 8-connected: a forward and a backward
    // raster pass, then a queue for what the passes leave unfinished.
    BigVector<std::uint16_t> g(n);
    for (std::size_t i = 0; i < n; ++i) {
        g[i] = static_cast<std::uint16_t>(std::max(0, f[i] - depth));
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * w + x;
            int m = g[p];
            if (x > 0) {
                m = std::max<int>(m, g[p - 1]);
            }
            if (y > 0) {
                const std::size_t up = p - w;
                m = std::max<int>(m, g[up]);
                if (x > 0) {
                    m = std::max<int>(m, g[up - 1]);
                }
                if (x + 1 < w) {
                    m = std::max<int>(m, g[up + 1]);
                }
            }
            g[p] = static_cast<std::uint16_t>(std::min<int>(m, f[p]));
        }
    }
    std::vector<std::uint32_t> queue;
    for (int y = h - 1; y >= 0; --y) {
        for (int x = w - 1; x >= 0; --x) {
            const std::size_t p = static_cast<std::size_t>(y) * w + x;
            int m = g[p];
            if (x + 1 < w) {
                m = std::max<int>(m, g[p + 1]);
            }
            if (y + 1 < h) {
                const std::size_t down = p + w;
                m = std::max<int>(m, g[down]);
                if (x > 0) {
                    m = std::max<int>(m, g[down - 1]);
                }
                if (x + 1 < w) {
                    m = std::max<int>(m, g[down + 1]);
                }
            }
            const int v = std::min<int>(m, f[p]);
            g[p] = static_cast<std::uint16_t>(v);
            // A later neighbour that could still rise from this pixel goes on the queue.
            auto couldRise = [&](std::size_t q) { return g[q] < v && g[q] < f[q]; };
            bool rise = (x + 1 < w && couldRise(p + 1));
            if (y + 1 < h) {
                rise = rise || couldRise(p + w) || (x > 0 && couldRise(p + w - 1)) ||
                       (x + 1 < w && couldRise(p + w + 1));
            }
            if (rise) {
                queue.push_back(static_cast<std::uint32_t>(p));
            }
        }
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::size_t p = queue[head];
        const int x = static_cast<int>(p % w);
        const int y = static_cast<int>(p / w);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = x + dx;
                const int ny = y + dy;
                if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) {
                    continue;
                }
                const std::size_t q = static_cast<std::size_t>(ny) * w + nx;
                if (g[q] < g[p] && g[q] != f[q]) {
                    g[q] = std::min(g[p], f[q]);
                    queue.push_back(static_cast<std::uint32_t>(q));
                }
            }
        }
        if (head > (1u << 20) && head * 2 > queue.size()) {
            queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head + 1));
            head = static_cast<std::size_t>(-1);
        }
    }

    // Regional maxima of the reconstruction: 8-connected plateaus with no higher neighbour.
    // A raster pass first notes of every pixel whether a neighbour is higher and whether one is
    // as high: on the slopes, where most pixels lie, that settles a pixel on its own. Plateaus
    // are then searched whole; those that are not maxima are marked -1 while they are searched.
    auto inside = [&](std::size_t p) { return mask == nullptr || mask[p] != 0; };
    constexpr std::uint8_t kHigher = 1;
    constexpr std::uint8_t kLevel = 2;
    BigVector<std::uint8_t> around(n, 0);
    forRowBlocks(h, n * 4, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const int y0 = std::max(0, y - 1);
            const int y1 = std::min(h - 1, y + 1);
            for (int x = 0; x < w; ++x) {
                const std::size_t p = static_cast<std::size_t>(y) * w + x;
                const std::uint16_t v = g[p];
                const int x0 = std::max(0, x - 1);
                const int x1 = std::min(w - 1, x + 1);
                std::uint8_t flags = 0;
                for (int ny = y0; ny <= y1; ++ny) {
                    const std::size_t row = static_cast<std::size_t>(ny) * w;
                    for (int nx = x0; nx <= x1; ++nx) {
                        const std::size_t q = row + nx;
                        if (q == p || !inside(q)) {
                            continue;
                        }
                        flags |= g[q] > v ? kHigher : 0;
                        flags |= g[q] == v ? kLevel : 0;
                    }
                }
                around[p] = flags;
            }
        }
    });
    int count = 0;
    std::vector<std::uint32_t> plateau;
    for (std::size_t start = 0; start < n; ++start) {
        if (labels[start] != 0 || !inside(start)) {
            continue;
        }
        if (!(around[start] & kLevel)) {
            // A plateau of one pixel.
            labels[start] = (around[start] & kHigher) ? -1 : ++count;
            continue;
        }
        const std::uint16_t v = g[start];
        plateau.clear();
        plateau.push_back(static_cast<std::uint32_t>(start));
        labels[start] = -1;
        bool maximum = true;
        for (std::size_t i = 0; i < plateau.size(); ++i) {
            const std::size_t p = plateau[i];
            maximum = maximum && !(around[p] & kHigher);
            if (!(around[p] & kLevel)) {
                continue;
            }
            const int x = static_cast<int>(p % w);
            const int y = static_cast<int>(p / w);
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) {
                        continue;
                    }
                    const std::size_t q = static_cast<std::size_t>(ny) * w + nx;
                    if (inside(q) && g[q] == v && labels[q] == 0) {
                        labels[q] = -1;
                        plateau.push_back(static_cast<std::uint32_t>(q));
                    }
                }
            }
        }
        if (maximum) {
            ++count;
            for (const std::uint32_t p : plateau) {
                labels[p] = count;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (labels[i] < 0) {
            labels[i] = 0;
        }
    }
    return count;
}

void floodFromSeeds(const Relief& relief, const std::uint8_t* mask,
                    BigVector<std::int32_t>& labels) {
    const int w = relief.Width;
    const std::size_t n = relief.size();
    const std::uint16_t* f = relief.Heights.data();
    // A first-in first-out list of pixels per height step, taken from the highest step down; a
    // pixel lower than the one that reached it waits in the current step, so heights taken never
    // rise again. The lists are arrays read in order, so the pixel after next is known long before
    // its turn and the memory it needs is fetched meanwhile.
    //
    // The queue orders by height in steps of 1/16 of a grey level: within a step, first come
    // first served. Fewer, fuller steps let the flood advance as a front across the picture,
    // keeping the pixels it touches next to each other in memory; a step that fine changes
    // nothing a boundary can show.
    constexpr int kBucketShift = 4;
    auto bucketOf = [](int height) { return height >> kBucketShift; };
    std::vector<std::vector<std::uint32_t>> buckets((kMaxHeight >> kBucketShift) + 1);
    int top = -1;
    for (std::size_t p = 0; p < n; ++p) {
        if (labels[p] > 0) {
            const int b = bucketOf(f[p]);
            buckets[static_cast<std::size_t>(b)].push_back(static_cast<std::uint32_t>(p));
            top = std::max(top, b);
        }
    }
    auto inside = [&](std::size_t p) { return mask == nullptr || mask[p] != 0; };
    for (int level = top; level >= 0; --level) {
        std::vector<std::uint32_t>& bucket = buckets[static_cast<std::size_t>(level)];
        // Indexed, not iterated: pixels join this bucket while it is read.
        for (std::size_t i = 0; i < bucket.size(); ++i) {
            const std::size_t p = bucket[i];
            const std::int32_t label = labels[p];
            const std::size_t y = p / static_cast<std::size_t>(w);
            const std::size_t x = p - y * static_cast<std::size_t>(w);
            auto reach = [&](std::size_t q) {
                if (labels[q] == 0 && inside(q)) {
                    labels[q] = label;
                    const int b = std::min(bucketOf(f[q]), level);
                    buckets[static_cast<std::size_t>(b)].push_back(static_cast<std::uint32_t>(q));
                }
            };
            if (x > 0) {
                reach(p - 1);
            }
            if (x + 1 < static_cast<std::size_t>(w)) {
                reach(p + 1);
            }
            if (p >= static_cast<std::size_t>(w)) {
                reach(p - w);
            }
            if (p + w < n) {
                reach(p + w);
            }
        }
        std::vector<std::uint32_t>().swap(bucket);
    }
}

void markSeparation(const Relief& relief, const BigVector<std::int32_t>& labels,
                    BigVector<std::uint8_t>& marks) {
    const int w = relief.Width;
    const int h = relief.Height;
    const std::uint16_t* f = relief.Heights.data();
    marks.assign(relief.size(), 0);
    auto separate = [&](std::size_t p, std::size_t q) {
        const std::int32_t a = labels[p];
        const std::int32_t b = labels[q];
        if (a != b && a > 0 && b > 0) {
            marks[f[q] < f[p] ? q : p] = 1;
        }
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * w + x;
            if (x + 1 < w) {
                separate(p, p + 1);
            }
            if (y + 1 < h) {
                separate(p, p + w);
            }
        }
    }
}

}  // namespace velmora::segmentation
