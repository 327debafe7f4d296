// Counting what a segmentation left: 4-connected black regions, as the grain count and the
// particle table count them, and white pixels.
#pragma once

#include <utility>
#include <vector>

#include "engine/picture/picture.h"

namespace velmora::segmentation {

inline int blackRegions(const Picture& p) {
    const int w = p.width();
    const int h = p.height();
    std::vector<char> seen(static_cast<std::size_t>(w) * h, 0);
    auto black = [&](int x, int y) { return (p.pixel(x, y) & 0xFFFFFF) == kBlack; };
    int regions = 0;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (seen[static_cast<std::size_t>(y) * w + x] || !black(x, y)) {
                continue;
            }
            ++regions;
            stack.assign(1, {x, y});
            seen[static_cast<std::size_t>(y) * w + x] = 1;
            while (!stack.empty()) {
                const auto [cx, cy] = stack.back();
                stack.pop_back();
                const int nx[4] = {cx - 1, cx + 1, cx, cx};
                const int ny[4] = {cy, cy, cy - 1, cy + 1};
                for (int k = 0; k < 4; ++k) {
                    if (nx[k] >= 0 && ny[k] >= 0 && nx[k] < w && ny[k] < h &&
                        !seen[static_cast<std::size_t>(ny[k]) * w + nx[k]] && black(nx[k], ny[k])) {
                        seen[static_cast<std::size_t>(ny[k]) * w + nx[k]] = 1;
                        stack.push_back({nx[k], ny[k]});
                    }
                }
            }
        }
    }
    return regions;
}

inline int whitePixels(const Picture& p) {
    int n = 0;
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            n += (p.pixel(x, y) & 0xFFFFFF) == kBlack ? 0 : 1;
        }
    }
    return n;
}

}  // namespace velmora::segmentation
