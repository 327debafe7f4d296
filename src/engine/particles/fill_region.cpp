// The region fill shared by labelling, the trash sweep and edge correction.
#include <utility>

#include "engine/particles/labels.h"

namespace velmora {

CellGrid CellGrid::of(Picture& picture) {
    return {reinterpret_cast<std::int32_t*>(picture.bits()), picture.stride() / 4,
            picture.height(), picture.width()};
}

std::int64_t FillRegion(int row, int col, std::int32_t newValue, const CellGrid& grid) {
    const std::int32_t old = grid.row(row)[col];
    std::int64_t count = 0;
    std::vector<std::pair<int, int>> stack;
    stack.emplace_back(row, col);
    while (!stack.empty()) {
        const auto [r, c] = stack.back();
        stack.pop_back();
        std::int32_t& cell = grid.row(r)[c];
        if (cell != newValue) {
            cell = newValue;
            ++count;
        }
        auto visit = [&](int nr, int nc) {
            std::int32_t& n = grid.row(nr)[nc];
            if (n == old) {
                stack.emplace_back(nr, nc);
                n = newValue;
                ++count;
            }
        };
        if (r < grid.rowCount - 1) {
            visit(r + 1, c);
        }
        if (r > 0) {
            visit(r - 1, c);
        }
        if (c < grid.colCount - 1) {
            visit(r, c + 1);
        }
        if (c > 0) {
            visit(r, c - 1);
        }
    }
    return count;
}

}  // namespace velmora
