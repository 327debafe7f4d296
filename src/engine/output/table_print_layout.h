// Where each text of a printed table goes: pages of 63 rows in device units of 1/300 inch from
// the top-left corner of the page, so that the listing looks the same on any printer.
#pragma once

#include <functional>
#include <string>

#include "engine/output/text_grid.h"

namespace velmora {

inline constexpr int kPrintUnitsPerInch = 300;
inline constexpr int kPrintRowsPerPage = 63;

struct PrintedText {
    int page = 0;  // from 0
    int x = 0;
    int y = 0;
    std::string text;
};

struct PrintClock {
    int hour = 0;
    int minute = 0;
    int day = 1;
    int month = 1;
    int year = 1970;
};

// "H:M    D/M/YYYY", no leading zeros.
std::string printClockText(const PrintClock& clock);

// The width the table window gives column `col` (40, 50, then 110) and where its texts start.
int printColumnWidth(int col);
int printColumnX(int col);

// Hands every non-empty text to `put` in page order; the caption and the clock go on the first
// page only. A table of exactly 63 rows fills one page: a page is started only for a row to come.
void layOutTablePrint(const TextGrid& grid, const std::string& caption, const PrintClock& clock,
                      const std::function<void(const PrintedText&)>& put);

// The number of pages layOutTablePrint fills (at least one, for the caption).
int printPageCount(const TextGrid& grid);

}  // namespace velmora
