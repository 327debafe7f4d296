// Where each text of a printed table goes: pages of 63 lines in device units of 1/300 inch from
// the top-left corner of the page, so that the listing looks the same on any printer. The grid's
// heading rows (means, sums, column headers) open every page, so a page holds 63 lines: the
// heading rows and as many of the other rows as fill it. Columns start where the table window's
// widths put them (40, 50, then 110 pixels) unless a text of the column before would run into
// them: then that column is widened and the ones after it move right. A table that would then run
// past the paper has its columns closed up to their texts' widths, and is printed in a smaller
// font when even that is too wide.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/output/text_grid.h"

namespace velmora {

inline constexpr int kPrintUnitsPerInch = 300;
inline constexpr int kPrintRowsPerPage = 63;
// The margin a printed table keeps from the right edge of the paper.
inline constexpr int kPrintRightMargin = 100;

struct PrintedText {
    int page = 0;  // from 0
    int x = 0;
    int y = 0;
    std::string text;
    // The font's size as a share of the printing font: the table's scale for cells, 1 for the
    // heading lines unless one is too long for its room (then down to 0.7, and cut with "…").
    double fontScale = 1;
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

// "Стр. 2 из 4".
std::string printPageNumberText(int page, int pageCount);

// The width the table window gives column `col` (40, 50, then 110) and where its texts start when
// nothing has to be widened.
int printColumnWidth(int col);
int printColumnX(int col);

// The width of a text in the printing font, in units of 1/300 inch.
using PrintTextWidth = std::function<int(std::string_view text)>;

// What goes above the table on every page: the first line (the pictures measured) beside the
// clock, the second (the calibration and the table's totals) beside the page number.
struct PrintHeading {
    std::string title;
    std::string subtitle;
};

class MeasurementTable;
struct TTariration;

// The heading of a measurement table measured from the pictures of those names (in the order
// measured, each once) under those calibrations (each once): the names on the first line; the
// calibration (its name, "по умолчанию" for the default, and the size of a pixel) and the table's
// totals from its caption on the second.
PrintHeading tablePrintHeading(const std::vector<std::string>& pictureNames,
                               const std::vector<TTariration>& tarirations,
                               const MeasurementTable& table, char separator);

struct TablePrintPlan {
    int headerRows = 0;  // the grid rows repeated at the top of every page
    int pages = 1;
    std::vector<int> columnX;  // where each column's texts start
    double fontScale = 1;      // of the printing font, for the cells
    int right = 0;             // where the widest text of the last column ends
};

// Plans the pages of the grid for paper `paperWidth` units wide: columns at their own places where
// their texts fit, widened where they do not, and the font made smaller only when that is the
// only way to keep the table on the paper (down to half its size; a table wider even then runs
// past the right edge). `headerRows` are the grid's first rows, repeated on every page.
TablePrintPlan planTablePrint(const TextGrid& grid, int headerRows, int paperWidth,
                              const PrintTextWidth& textWidth);

// Hands every non-empty text to `put` in page order: on every page the heading lines with the
// clock and "Стр. N из M" (cut with "…" where they would run into those), the heading rows, then
// that page's rows. A table that fills its last page exactly starts no further page.
void layOutTablePrint(const TextGrid& grid, const TablePrintPlan& plan, const PrintHeading& heading,
                      const PrintClock& clock, const PrintTextWidth& textWidth,
                      const std::function<void(const PrintedText&)>& put);

}  // namespace velmora
