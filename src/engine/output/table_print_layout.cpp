#include "engine/output/table_print_layout.h"

namespace velmora {

namespace {
constexpr int kCaptionX = 200;
constexpr int kClockX = 2000;
constexpr int kHeaderY = 10;
constexpr int kFirstRowY = 150;
constexpr int kRowStep = 50;
}  // namespace

std::string printClockText(const PrintClock& clock) {
    return std::to_string(clock.hour) + ":" + std::to_string(clock.minute) + "    " +
           std::to_string(clock.day) + "/" + std::to_string(clock.month) + "/" +
           std::to_string(clock.year);
}

int printColumnWidth(int col) {
    return col == 0 ? 40 : col == 1 ? 50 : 110;
}

int printColumnX(int col) {
    // width × 2.2 × (col + 1) + offset, kept in integers so that 2.2 having no exact binary
    // value can never move a column a unit to the left.
    const int offset = col < 2 ? 100 : -200;
    return printColumnWidth(col) * 22 * (col + 1) / 10 + offset;
}

void layOutTablePrint(const TextGrid& grid, const std::string& caption, const PrintClock& clock,
                      const std::function<void(const PrintedText&)>& put) {
    put({0, kCaptionX, kHeaderY, caption});
    put({0, kClockX, kHeaderY, printClockText(clock)});
    PrintedText item;
    for (int r = 0; r < grid.rows; ++r) {
        item.page = r / kPrintRowsPerPage;
        item.y = (r % kPrintRowsPerPage) * kRowStep + kFirstRowY;
        for (int c = 0; c < grid.cols; ++c) {
            item.text.clear();
            grid.appendCell(item.text, r, c);
            if (item.text.empty()) {
                continue;
            }
            item.x = printColumnX(c);
            put(item);
        }
    }
}

int printPageCount(const TextGrid& grid) {
    return grid.rows == 0 ? 1 : (grid.rows + kPrintRowsPerPage - 1) / kPrintRowsPerPage;
}

}  // namespace velmora
