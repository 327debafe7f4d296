// Slow, step-by-step transcriptions of the processing routines on 32-bit pixels, and random
// pictures, for checking the fast routines against them.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "engine/particles/labels.h"
#include "engine/picture/convert.h"
#include "engine/picture/picture.h"

namespace velmora::test {

// One growth step exactly as described: runs along rows, then along columns, both reading a full
// copy taken before the step.
inline void literalGrowColour(int rowCount, int colCount, const CellGrid& rows, std::int32_t key) {
    std::vector<std::vector<std::int32_t>> s(rowCount);
    for (int r = 0; r < rowCount; ++r) {
        s[r].assign(rows.row(r), rows.row(r) + colCount);
    }
    for (int r = 0; r < rowCount; ++r) {
        int c = 0;
        while (c < colCount) {
            if (s[r][c] != key) {
                ++c;
                continue;
            }
            const int a = c;
            while (c < colCount && s[r][c] == key) {
                ++c;
            }
            const int b = c - 1;
            for (int k = a > 0 ? a - 1 : 0; k <= (b < colCount - 1 ? b + 1 : colCount - 1); ++k) {
                rows.row(r)[k] = key;
            }
        }
    }
    for (int c = 0; c < colCount; ++c) {
        int r = 0;
        while (r < rowCount) {
            if (s[r][c] != key) {
                ++r;
                continue;
            }
            const int a = r;
            while (r < rowCount && s[r][c] == key) {
                ++r;
            }
            const int b = r - 1;
            for (int k = a > 0 ? a - 1 : 0; k <= (b < rowCount - 1 ? b + 1 : rowCount - 1); ++k) {
                rows.row(k)[c] = key;
            }
        }
    }
}

inline Picture literalMorphoChange(const Picture& input, bool erode, bool dilate, int n) {
    Picture wide = toPf32bit(input);
    const CellGrid grid = CellGrid::of(wide);
    for (int pass = 0; pass <= n; ++pass) {
        if (dilate) {
            literalGrowColour(grid.rowCount, grid.colCount, grid,
                              static_cast<std::int32_t>(kBlack));
        }
        if (erode) {
            literalGrowColour(grid.rowCount, grid.colCount, grid,
                              static_cast<std::int32_t>(kWhite));
        }
    }
    return toPf1bit(wide);
}

// The sweep with the 255 marker and FillRegion passes over a 32-bit copy.
inline Picture literalTrashSweep(const Picture& input, bool black, std::int64_t maxSize) {
    Picture wide = toPf32bit(input);
    const CellGrid grid = CellGrid::of(wide);
    const std::int32_t colour = static_cast<std::int32_t>(black ? kBlack : kWhite);
    const std::int32_t other = static_cast<std::int32_t>(black ? kWhite : kBlack);
    constexpr std::int32_t kMarker = 255;
    for (int r = 0; r < grid.rowCount; ++r) {
        for (int c = 0; c < grid.colCount; ++c) {
            if (grid.row(r)[c] == colour) {
                const std::int64_t size = FillRegion(r, c, kMarker, grid);
                if (size <= maxSize) {
                    FillRegion(r, c, other, grid);
                }
            }
        }
    }
    for (int r = 0; r < grid.rowCount; ++r) {
        for (int c = 0; c < grid.colCount; ++c) {
            if (grid.row(r)[c] == kMarker) {
                FillRegion(r, c, colour, grid);
            }
        }
    }
    return toPf1bit(wide);
}

// Edge correction on 32-bit pixels: from each border pixel whose colour is black, in the described
// order, every pixel of the 4-connected non-white region turns white.
inline Picture literalIncompleteClean(const Picture& input) {
    Picture p = input;
    const int w = p.width();
    const int h = p.height();
    auto colour = [&](int x, int y) { return p.pixel32(x, y) & 0xFFFFFFu; };
    auto fill = [&](int x0, int y0) {
        if (colour(x0, y0) != kBlack) {
            return;
        }
        std::vector<std::pair<int, int>> stack{{x0, y0}};
        p.setPixel32(x0, y0, kWhite);
        while (!stack.empty()) {
            const auto [x, y] = stack.back();
            stack.pop_back();
            const std::pair<int, int> next[] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& [nx, ny] : next) {
                if (nx >= 0 && ny >= 0 && nx < w && ny < h && colour(nx, ny) != kWhite) {
                    p.setPixel32(nx, ny, kWhite);
                    stack.emplace_back(nx, ny);
                }
            }
        }
    };
    for (int y = 0; y < h; ++y) {
        fill(0, y);
        fill(w - 1, y);
    }
    for (int x = 0; x < w; ++x) {
        fill(x, 0);
        fill(x, h - 1);
    }
    return p;
}

// A picture whose pixels are drawn from `colours`, each with the given weight; runs of equal
// pixels make regions of many sizes. Sizes cross the 64-pixel word boundaries on purpose.
inline Picture randomPicture(std::mt19937& random, int width, int height,
                             const std::vector<Rgb>& colours, const std::vector<int>& weights) {
    Picture p(width, height, PixelFormat::pf32bit);
    std::discrete_distribution<int> pick(weights.begin(), weights.end());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            p.setPixel32(x, y, colours[pick(random)]);
        }
    }
    return p;
}

inline Picture randomBinary(std::mt19937& random, int width, int height, int blackPercent) {
    return toPf1bit(
        randomPicture(random, width, height, {kBlack, kWhite}, {blackPercent, 100 - blackPercent}));
}

}  // namespace velmora::test
