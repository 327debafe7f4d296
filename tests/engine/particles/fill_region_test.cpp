// The region fill: which cells it replaces, what it counts, and how far it reaches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/particles/labels.h"

namespace velmora {
namespace {

// A grid drawn as text: a digit is the cell's value. Rows of equal length.
TLabelMap gridFromText(const std::vector<std::string>& rows) {
    TLabelMap map;
    map.rowCount = static_cast<int>(rows.size());
    map.colCount = static_cast<int>(rows[0].size());
    for (const std::string& row : rows) {
        for (char ch : row) {
            map.cells.push_back(ch - '0');
        }
    }
    return map;
}

std::vector<std::string> textFromGrid(const TLabelMap& map) {
    std::vector<std::string> rows;
    for (int r = 0; r < map.rowCount; ++r) {
        std::string row;
        for (int c = 0; c < map.colCount; ++c) {
            row += static_cast<char>('0' + map.at(r, c));
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(FillRegion, ReplacesTheFourConnectedRegionOfTheSeedValueOnly) {
    struct Case {
        const char* what;
        std::vector<std::string> before;
        int row, col, newValue;
        std::int64_t count;
        std::vector<std::string> after;
    } cases[] = {
        // clang-format off
        //  what                                 before                                      seed  new count after
        {"corner contacts do not join",          {"110", "001", "011"},                      0, 0, 7, 2,  {"770", "001", "011"}},
        {"seed in the bottom-right corner",      {"110", "001", "011"},                      2, 2, 7, 3,  {"110", "007", "077"}},
        {"the background around a ring",         {"00000", "01110", "01010", "01110", "00000"}, 0, 4, 5, 16,
                                                 {"55555", "51115", "51015", "51115", "55555"}},
        {"the hole of a ring",                   {"00000", "01110", "01010", "01110", "00000"}, 2, 2, 5, 1,
                                                 {"00000", "01110", "01510", "01110", "00000"}},
        {"a region winding back on itself",      {"1111", "0001", "1101", "1001", "1111"},   0, 0, 2, 14,
                                                 {"2222", "0002", "2202", "2002", "2222"}},
        {"other values are walls",               {"121", "131", "111"},                      0, 0, 4, 7,  {"424", "434", "444"}},
        // clang-format on
    };
    for (const Case& c : cases) {
        TLabelMap map = gridFromText(c.before);
        EXPECT_EQ(FillRegion(c.row, c.col, c.newValue, CellGrid::of(map)), c.count) << c.what;
        EXPECT_EQ(textFromGrid(map), c.after) << c.what;
    }
}

TEST(FillRegion, StaysWithinTheRowsAndColumnsItIsGiven) {
    TLabelMap map = gridFromText({"1111", "1111", "1111"});
    EXPECT_EQ(FillRegion(0, 0, 3, CellGrid::of(map, 2, 3)), 6);
    EXPECT_EQ(textFromGrid(map), (std::vector<std::string>{"3331", "3331", "1111"}));
}

TEST(FillRegion, FillsARegionOfMillionsOfCellsWithoutRecursion) {
    // A serpentine one cell wide: a recursive fill would go millions of calls deep.
    const int size = 2001;
    TLabelMap map;
    map.rowCount = size;
    map.colCount = size;
    map.cells.assign(static_cast<std::size_t>(size) * size, 0);
    std::int64_t cells = 0;
    for (int r = 0; r < size; ++r) {
        for (int c = 0; c < size; ++c) {
            const bool corridor = r % 2 == 0 || (r % 4 == 1 ? c == size - 1 : c == 0);
            if (corridor) {
                map.at(r, c) = 1;
                ++cells;
            }
        }
    }
    EXPECT_EQ(FillRegion(0, 0, 9, CellGrid::of(map)), cells);
    EXPECT_EQ(map.at(size - 1, size - 1), 9);
    EXPECT_EQ(map.at(1, 0), 0);
}

}  // namespace
}  // namespace velmora
