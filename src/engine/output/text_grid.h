// The grid of texts that leaves the program as a workbook, a CSV file or a printed listing: rows
// and columns counted from 0, fixed rows and columns included, texts made on demand so a table of
// millions of rows is never copied to be written.
#pragma once

#include <functional>
#include <string>

namespace velmora {

class MeasurementTable;

struct TextGrid {
    int rows = 0;
    int cols = 0;
    // Appends the text of cell (row, col) to `out`.
    std::function<void(std::string& out, int row, int col)> appendCell;
};

// The measurement table's grid as the table window shows it. The table must outlive the grid.
TextGrid gridOf(const MeasurementTable& table);

}  // namespace velmora
