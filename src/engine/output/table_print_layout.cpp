#include "engine/output/table_print_layout.h"

#include <algorithm>

#include "engine/measurement/grain_size_report.h"
#include "engine/measurement/measurement_table.h"
#include "engine/measurement/tariration.h"

namespace velmora {

namespace {
constexpr int kCaptionX = 200;
constexpr int kClockX = 2000;
constexpr int kTitleY = 10;
constexpr int kSubtitleY = 75;
constexpr int kFirstRowY = 150;
constexpr int kRowStep = 50;
// The room left between the end of a column's widest text and the start of the next column.
constexpr int kColumnGap = 24;
// From the end of a heading line to the clock or page number beside it.
constexpr int kHeadingGap = 40;
constexpr double kSmallestFontScale = 0.5;
// A heading line too long for its room is set smaller down to this share of the font, then cut.
constexpr double kSmallestHeadingScale = 0.7;
constexpr std::string_view kEllipsis = "…";

int scaled(int width, double scale) {
    return static_cast<int>(width * scale + 0.999);
}

// Column positions for texts `widest` wide at `scale` of the font: each column where the window
// puts it, or further right when the column before it needs the room; `packed`, each column right
// after the one before it, for tables whose columns the window spreads wider than the paper.
std::vector<int> placeColumns(const std::vector<int>& widest, double scale, bool packed,
                              int& right) {
    std::vector<int> x(widest.size());
    right = 0;
    int shift = 0;
    for (std::size_t c = 0; c < widest.size(); ++c) {
        const int own = printColumnX(static_cast<int>(c)) + shift;
        const int after = c == 0 ? own : x[c - 1] + scaled(widest[c - 1], scale) + kColumnGap;
        x[c] = c == 0 ? own : packed ? after : std::max(own, after);
        shift = x[c] - printColumnX(static_cast<int>(c));
        right = std::max(right, x[c] + scaled(widest[c], scale));
    }
    return x;
}

// The longest start of `text` that fits `room` with "…" after it; the text itself when it fits.
std::string fitted(const std::string& text, int room, const PrintTextWidth& textWidth) {
    if (text.empty() || textWidth(text) <= room) {
        return text;
    }
    std::size_t keep = text.size();
    while (keep > 0) {
        --keep;
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        std::string cut = text.substr(0, keep);
        while (!cut.empty() && cut.back() == ' ') {
            cut.pop_back();
        }
        cut += kEllipsis;
        if (textWidth(cut) <= room) {
            return cut;
        }
    }
    return std::string(kEllipsis);
}

}  // namespace

std::string printClockText(const PrintClock& clock) {
    return std::to_string(clock.hour) + ":" + std::to_string(clock.minute) + "    " +
           std::to_string(clock.day) + "/" + std::to_string(clock.month) + "/" +
           std::to_string(clock.year);
}

std::string printPageNumberText(int page, int pageCount) {
    return "Стр. " + std::to_string(page) + " из " + std::to_string(pageCount);
}

PrintHeading tablePrintHeading(const std::vector<std::string>& pictureNames,
                               const std::vector<TTariration>& tarirations,
                               const MeasurementTable& table, char separator) {
    PrintHeading heading;
    for (const std::string& name : pictureNames) {
        if (!heading.title.empty()) {
            heading.title += ", ";
        }
        heading.title += name;
    }
    for (const TTariration& t : tarirations) {
        heading.subtitle += heading.subtitle.empty() ? "Калибровка " : "; ";
        heading.subtitle +=
            t.Name == kDefaultTarirationName ? std::string("по умолчанию") : "«" + t.Name + "»";
        heading.subtitle +=
            ": " + significantText(t.XValue, separator) + " " + UnitNameOfRate(t.XRate) + "/пиксел";
    }
    // The caption without the table's internal name: "Всего 226 частиц. 1 кадр. ..."
    std::string totals = table.caption();
    if (totals.starts_with(table.TableName())) {
        totals.erase(0, table.TableName().size());
    }
    while (!totals.empty() && totals.front() == ' ') {
        totals.erase(0, 1);
    }
    if (!totals.empty()) {
        heading.subtitle += heading.subtitle.empty() ? totals : ". " + totals;
    }
    return heading;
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

TablePrintPlan planTablePrint(const TextGrid& grid, int headerRows, int paperWidth,
                              const PrintTextWidth& textWidth) {
    TablePrintPlan plan;
    plan.headerRows = std::clamp(headerRows, 0, std::min(grid.rows, kPrintRowsPerPage - 1));
    const int perPage = kPrintRowsPerPage - plan.headerRows;
    const int body = grid.rows - plan.headerRows;
    plan.pages = body <= 0 ? 1 : (body + perPage - 1) / perPage;

    std::vector<int> widest(static_cast<std::size_t>(std::max(grid.cols, 0)), 0);
    std::string text;
    for (int r = 0; r < grid.rows; ++r) {
        for (int c = 0; c < grid.cols; ++c) {
            text.clear();
            grid.appendCell(text, r, c);
            if (!text.empty()) {
                widest[c] = std::max(widest[c], textWidth(text));
            }
        }
    }
    const int limit = paperWidth - kPrintRightMargin;
    plan.columnX = placeColumns(widest, 1.0, false, plan.right);
    if (plan.right <= limit) {
        return plan;
    }
    // The window's places run off the paper: the columns close up to their texts' widths, and
    // only when that is not enough is the font made smaller.
    plan.columnX = placeColumns(widest, 1.0, true, plan.right);
    if (plan.right <= limit) {
        return plan;
    }
    // The largest font that fits, found by halving the interval.
    double low = kSmallestFontScale;
    double high = 1.0;
    for (int step = 0; step < 20; ++step) {
        const double middle = (low + high) / 2;
        int right = 0;
        placeColumns(widest, middle, true, right);
        (right <= limit ? low : high) = middle;
    }
    plan.fontScale = low;
    plan.columnX = placeColumns(widest, low, true, plan.right);
    return plan;
}

void layOutTablePrint(const TextGrid& grid, const TablePrintPlan& plan, const PrintHeading& heading,
                      const PrintClock& clock, const PrintTextWidth& textWidth,
                      const std::function<void(const PrintedText&)>& put) {
    const std::string clockText = printClockText(clock);
    const int room = kClockX - kHeadingGap - kCaptionX;
    // A long heading line is set smaller before anything of it is cut.
    const auto fit = [&](const std::string& text, double& scale) {
        const int width = text.empty() ? 0 : textWidth(text);
        scale = width <= room ? 1.0 : std::max(kSmallestHeadingScale, room / double(width));
        return fitted(text, static_cast<int>(room / scale), textWidth);
    };
    double titleScale = 1;
    double subtitleScale = 1;
    const std::string title = fit(heading.title, titleScale);
    const std::string subtitle = fit(heading.subtitle, subtitleScale);
    const int perPage = kPrintRowsPerPage - plan.headerRows;

    PrintedText item;
    item.fontScale = plan.fontScale;
    const auto putRow = [&](int page, int line, int r) {
        item.page = page;
        item.y = line * kRowStep + kFirstRowY;
        for (int c = 0; c < grid.cols; ++c) {
            item.text.clear();
            grid.appendCell(item.text, r, c);
            if (item.text.empty()) {
                continue;
            }
            item.x = plan.columnX[static_cast<std::size_t>(c)];
            put(item);
        }
    };
    for (int page = 0; page < plan.pages; ++page) {
        if (!title.empty()) {
            put({page, kCaptionX, kTitleY, title, titleScale});
        }
        put({page, kClockX, kTitleY, clockText, 1});
        if (!subtitle.empty()) {
            put({page, kCaptionX, kSubtitleY, subtitle, subtitleScale});
        }
        put({page, kClockX, kSubtitleY, printPageNumberText(page + 1, plan.pages), 1});
        int line = 0;
        for (int r = 0; r < plan.headerRows; ++r) {
            putRow(page, line++, r);
        }
        const int first = plan.headerRows + page * perPage;
        const int last = std::min(grid.rows, first + perPage);
        for (int r = first; r < last; ++r) {
            putRow(page, line++, r);
        }
    }
}

}  // namespace velmora
