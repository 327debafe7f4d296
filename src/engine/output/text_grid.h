// The grid of texts that leaves the program as a workbook, a CSV file or a printed listing: rows
// and columns counted from 0, fixed rows and columns included, texts made on demand so a table of
// millions of rows is never copied to be written.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class MeasurementTable;

// The number behind a cell's text: the unrounded value, and the decimals the text shows it with.
struct GridNumber {
    double value = 0;
    int decimals = 0;
};

// A result that stands beside the grid under a label of its own (the area fraction, the grain
// number): a number, or a text when there is no number to give.
struct LabelledResult {
    std::string label;
    std::optional<GridNumber> number;
    std::string text;
};

struct TextGrid {
    int rows = 0;
    int cols = 0;
    // Appends the text of cell (row, col) to `out`.
    std::function<void(std::string& out, int row, int col)> appendCell;
    // Optional: the number a cell's text was made from, when the text rounds it or adds to it
    // ("21741,51 (89%)"); without it, or when it gives nothing, a spreadsheet takes the number
    // the text reads as.
    std::function<std::optional<GridNumber>(int row, int col)> numberAt;
    // Results a spreadsheet shows in cells of their own beside the grid.
    std::vector<LabelledResult> results;
};

// The measurement table's grid as the table window shows it, with the unrounded values behind
// its numbers, and the area fraction and grain number as results of their own. The table must
// outlive the grid.
TextGrid gridOf(const MeasurementTable& table);

// Rows of texts as a grid as wide as the longest row; shorter rows end in empty cells. The rows
// must outlive the grid.
TextGrid gridOfRows(const std::vector<std::vector<std::string>>& rows);

}  // namespace velmora
