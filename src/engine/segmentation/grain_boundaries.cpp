// Smoothing, seeds, flooding, merging of small grains, and the drawing of the boundaries.
#include "engine/segmentation/grain_boundaries.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/row_blocks.h"
#include "engine/segmentation/auto_threshold.h"
#include "engine/segmentation/flooding.h"

namespace velmora::segmentation {

namespace {

// Merges every region of fewer than `minArea` pixels, smallest first, into the neighbour it
// shares the most 4-adjacent pixel pairs with (the lower label at equal counts). Returns the
// number of regions left and relabels them 1..n in order of first appearance. With no smallest
// size nothing merges: the labels stay as they are (the boundaries only tell regions apart)
// and the regions left are the labels present.
int mergeSmallRegions(int width, int height, int regions, int minArea,
                      BigVector<std::int32_t>& labels) {
    const std::size_t n = labels.size();
    if (minArea <= 0) {
        std::vector<std::uint8_t> present(static_cast<std::size_t>(regions) + 1, 0);
        std::mutex joining;
        forRowBlocks(height, n * 4, [&](int first, int end) {
            std::vector<std::uint8_t> seen(present.size(), 0);
            const std::int32_t* l = labels.data() + static_cast<std::size_t>(first) * width;
            const std::int32_t* lEnd = labels.data() + static_cast<std::size_t>(end) * width;
            for (; l != lEnd; ++l) {
                seen[static_cast<std::size_t>(*l)] = 1;
            }
            const std::lock_guard lock(joining);
            for (std::size_t i = 1; i < seen.size(); ++i) {
                present[i] |= seen[i];
            }
        });
        return static_cast<int>(std::count(present.begin() + 1, present.end(), 1));
    }
    std::vector<std::int64_t> area(static_cast<std::size_t>(regions) + 1, 0);
    for (std::size_t p = 0; p < n; ++p) {
        ++area[static_cast<std::size_t>(labels[p])];
    }
    std::vector<std::int32_t> parent(static_cast<std::size_t>(regions) + 1);
    for (int i = 0; i <= regions; ++i) {
        parent[static_cast<std::size_t>(i)] = i;
    }
    if (minArea > 0) {
        std::vector<std::map<std::int32_t, std::int64_t>> shared(static_cast<std::size_t>(regions) +
                                                                 1);
        auto touch = [&](std::int32_t a, std::int32_t b) {
            if (a != b && a > 0 && b > 0) {
                ++shared[static_cast<std::size_t>(a)][b];
                ++shared[static_cast<std::size_t>(b)][a];
            }
        };
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::size_t p = static_cast<std::size_t>(y) * width + x;
                if (x + 1 < width) {
                    touch(labels[p], labels[p + 1]);
                }
                if (y + 1 < height) {
                    touch(labels[p], labels[p + width]);
                }
            }
        }
        std::set<std::pair<std::int64_t, std::int32_t>> small;
        for (int i = 1; i <= regions; ++i) {
            if (area[static_cast<std::size_t>(i)] < minArea) {
                small.insert({area[static_cast<std::size_t>(i)], i});
            }
        }
        while (!small.empty()) {
            const std::int32_t a = small.begin()->second;
            small.erase(small.begin());
            auto& around = shared[static_cast<std::size_t>(a)];
            if (around.empty()) {
                continue;  // alone in the picture: nothing to merge into
            }
            std::int32_t b = 0;
            std::int64_t most = -1;
            for (const auto& [other, pairs] : around) {
                if (pairs > most) {
                    most = pairs;
                    b = other;
                }
            }
            const auto sb = static_cast<std::size_t>(b);
            if (area[sb] < minArea) {
                small.erase({area[sb], b});
            }
            parent[static_cast<std::size_t>(a)] = b;
            area[sb] += area[static_cast<std::size_t>(a)];
            shared[sb].erase(a);
            for (const auto& [other, pairs] : around) {
                if (other == b) {
                    continue;
                }
                auto& theirs = shared[static_cast<std::size_t>(other)];
                theirs.erase(a);
                theirs[b] += pairs;
                shared[sb][other] += pairs;
            }
            around.clear();
            if (area[sb] < minArea) {
                small.insert({area[sb], b});
            }
        }
    }
    // Final labels: follow the merges, then number the survivors.
    std::vector<std::int32_t> finalLabel(static_cast<std::size_t>(regions) + 1, 0);
    int left = 0;
    for (std::size_t p = 0; p < n; ++p) {
        std::int32_t l = labels[p];
        if (l == 0) {
            continue;
        }
        while (parent[static_cast<std::size_t>(l)] != l) {
            l = parent[static_cast<std::size_t>(l)];
        }
        std::int32_t& f = finalLabel[static_cast<std::size_t>(l)];
        if (f == 0) {
            f = ++left;
        }
        labels[p] = f;
    }
    return left;
}

// Where three or four regions meet, the 1 wide separation can leave a single pixel with a
// boundary pixel on each of its four sides (the picture's edge counts as one): cut off from its
// region, it would be counted as a grain of its own. Such pixels join the boundary. The pixels
// are found on the separation as drawn, so the order they are taken in does not matter.
void closeSinglePixels(int w, int h, BigVector<std::uint8_t>& marks) {
    std::vector<std::size_t> enclosed;
    std::mutex joining;
    auto marked = [&](int x, int y) {
        return x < 0 || y < 0 || x >= w || y >= h || marks[static_cast<std::size_t>(y) * w + x];
    };
    forRowBlocks(h, marks.size(), [&](int first, int end) {
        std::vector<std::size_t> found;
        for (int y = first; y < end; ++y) {
            for (int x = 0; x < w; ++x) {
                if (!marks[static_cast<std::size_t>(y) * w + x] && marked(x - 1, y) &&
                    marked(x + 1, y) && marked(x, y - 1) && marked(x, y + 1)) {
                    found.push_back(static_cast<std::size_t>(y) * w + x);
                }
            }
        }
        const std::lock_guard lock(joining);
        enclosed.insert(enclosed.end(), found.begin(), found.end());
    });
    for (const std::size_t p : enclosed) {
        marks[p] = 1;
    }
}

// Widens the 1 wide separation to `width` pixels: every marked pixel becomes a disc of that
// diameter (a square for 2 and 3).
void widen(int w, int h, int width, BigVector<std::uint8_t>& marks) {
    if (width <= 1) {
        return;
    }
    const int before = (width - 1) / 2;
    const int after = width / 2;
    const double centre = (after - before) / 2.0;
    const double radius2 = (width / 2.0) * (width / 2.0);
    std::vector<std::pair<int, int>> offsets;
    for (int dy = -before; dy <= after; ++dy) {
        for (int dx = -before; dx <= after; ++dx) {
            const double ex = dx - centre;
            const double ey = dy - centre;
            if (ex * ex + ey * ey <= radius2 + 1e-9) {
                offsets.push_back({dx, dy});
            }
        }
    }
    BigVector<std::uint8_t> wide(marks.size(), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (!marks[static_cast<std::size_t>(y) * w + x]) {
                continue;
            }
            for (const auto& [dx, dy] : offsets) {
                const int nx = x + dx;
                const int ny = y + dy;
                if (nx >= 0 && ny >= 0 && nx < w && ny < h) {
                    wide[static_cast<std::size_t>(ny) * w + nx] = 1;
                }
            }
        }
    }
    marks.swap(wide);
}

}  // namespace

GrainBoundaryResult reconstructGrainBoundaries(const Picture& micrograph,
                                               const GrainBoundaryOptions& options,
                                               const Picture* seedPicture) {
    if (!(options.Sigma >= 0 && options.Sigma <= 100)) {
        throw Error("the smoothing must lie between 0 and 100 pixels");
    }
    if (!(options.Depth >= 0 && options.Depth <= 255)) {
        throw Error("the seed depth must lie between 0 and 255 grey levels");
    }
    if (options.Gap < 0 || options.Gap > 100) {
        throw Error("the bridged gap must lie between 0 and 100 pixels");
    }
    if (options.Width < 1 || options.Width > 100) {
        throw Error("the boundary width must lie between 1 and 100 pixels");
    }
    if (options.MinGrain < 0) {
        throw Error("the smallest grain must not be negative");
    }
    if (seedPicture != nullptr && (seedPicture->format() != PixelFormat::pf1bit ||
                                   seedPicture->width() != micrograph.width() ||
                                   seedPicture->height() != micrograph.height())) {
        throw Error("the seed picture must be a binary picture of the micrograph's size (" +
                    std::to_string(micrograph.width()) + " x " +
                    std::to_string(micrograph.height()) + ")");
    }
    const int w = micrograph.width();
    const int h = micrograph.height();
    if (static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) >= kMaxSegmentedPixels) {
        throw Error("the picture is too large for the reconstruction (at most 2^31 pixels)");
    }
    GrainBoundaryResult result;
    result.Grains = Picture(w, h, PixelFormat::pf1bit);
    if (micrograph.isEmpty()) {
        return result;
    }

    Relief relief;
    {
        const BigVector<std::uint8_t> levels = pictureLevels(micrograph);
        smoothLevels(levels.data(), w, h, options.Sigma, options.DarkGrains, relief);
    }
    BigVector<std::int32_t> labels;
    if (seedPicture != nullptr) {
        result.Seeds = labelBlackRegions(*seedPicture, labels);
    } else {
        const int depth = static_cast<int>(std::lround(options.Depth * kLevelScale));
        Relief opened;
        openRelief(relief, options.Gap + 1, opened);
        result.Seeds = hMaximaSeeds(opened, depth, nullptr, labels);
    }
    if (result.Seeds == 0) {
        // A seed picture without a black pixel: the whole field is one grain.
        labels.assign(relief.size(), 1);
        result.Seeds = 1;
    }
    floodFromSeeds(relief, nullptr, labels);
    result.Regions = mergeSmallRegions(w, h, result.Seeds, options.MinGrain, labels);

    BigVector<std::uint8_t> marks;
    markSeparation(relief, labels, marks);
    closeSinglePixels(w, h, marks);
    widen(w, h, options.Width, marks);

    // Index 0 is black, 1 white; bits MSB first.
    forRowBlocks(h, marks.size() * 2, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            std::uint8_t* row = result.Grains.scanLine(y);
            std::fill(row, row + result.Grains.stride(), std::uint8_t{0});
            const std::uint8_t* m = marks.data() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) {
                if (m[x]) {
                    row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
                }
            }
        }
    });
    return result;
}

}  // namespace velmora::segmentation
