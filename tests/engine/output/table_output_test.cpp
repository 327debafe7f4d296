// The table leaving the program: the workbook as a spreadsheet program reads it back, the CSV
// file byte for byte, and the printed layout point by point.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "engine/core/error.h"
#include "engine/output/table_csv.h"
#include "engine/output/table_print_layout.h"
#include "engine/output/table_workbook.h"
#include "temp_dir.h"
#include "text_lines.h"
#include "workbook_dump.h"

namespace velmora {
namespace {

using test::linesOf;
using test::readAll;
using test::TempDir;
using ::testing::Contains;
using ::testing::Each;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

using Rows = std::vector<std::vector<std::string>>;

TextGrid gridOver(const Rows& rows) {
    return {static_cast<int>(rows.size()), rows.empty() ? 0 : static_cast<int>(rows[0].size()),
            [&rows](std::string& out, int r, int c) { out += rows.at(r).at(c); }};
}

// Shaped as the measurement window's grid: means, sums, headers, then particles.
Rows measurementLike() {
    Rows rows = {
        {"", "Среднее", "12,50", "-0,5", ""},
        {"", "Сумма", "125,00", "-5,0", ""},
        {"Кадр", "Частица", "Площадь, мкм²", "Угол", "Доля"},
    };
    for (int i = 1; i <= 7; ++i) {
        rows.push_back({"1", std::to_string(i), std::to_string(i) + ",25",
                        "-0," + std::to_string(i), "12,50 (18%)"});
    }
    rows[4][3] = "INF";
    rows[5][3] = "1.5";  // not this table's separator: a text
    return rows;
}

std::map<std::string, double> widthsOf(const std::vector<std::string>& lines) {
    std::map<std::string, double> widths;
    for (const std::string& line : lines) {
        if (line.starts_with("width ")) {
            std::istringstream in(line.substr(6));
            std::string col;
            double width = 0;
            in >> col >> width;
            widths[col] = width;
        }
    }
    return widths;
}

TEST(TableWorkbook, TitleGridFontWidthsAndSelectionAsASpreadsheetReadsThem) {
    TempDir dir;
    const Rows rows = measurementLike();
    const std::filesystem::path file = dir.path() / "table.xlsx";
    writeTableWorkbook(file, gridOver(rows), "TABLE2 (1 кадр)", ',');
    const std::vector<std::string> lines = linesOf(test::dumpWorkbook(file));
    ASSERT_FALSE(lines.empty());
    ASSERT_THAT(lines[0], StartsWith("merged")) << lines[0];

    EXPECT_EQ(lines[0], "merged A1:F1");
    EXPECT_EQ(lines[1], "active A1 A1");
    EXPECT_EQ(lines[2], "A1 s TABLE2 (1 кадр)");
    // Row 2 empty, the grid from A3 to E12 and nowhere else.
    EXPECT_THAT(lines, Contains(StartsWith("A3 ")).Times(0));
    EXPECT_THAT(lines, Contains(StartsWith("B3 s Среднее")));
    EXPECT_THAT(lines, Contains(StartsWith("E12 s 12,50 (18%)")));
    for (const std::string& line : lines) {
        EXPECT_THAT(line, Not(::testing::MatchesRegex("^[A-Z]+2 .*"))) << line;
        EXPECT_THAT(line, Not(::testing::MatchesRegex("^(F|G)[0-9]+ .*"))) << line;
        EXPECT_THAT(line, Not(::testing::MatchesRegex("^[A-Z]+1[3-9] .*"))) << line;
    }
    // Numbers in the table's separator are numbers with the same decimals; the rest is text.
    EXPECT_THAT(lines, Contains("C3 n 12.5 0.00"));
    EXPECT_THAT(lines, Contains("D3 n -0.5 0.0"));
    EXPECT_THAT(lines, Contains("C4 n 125 0.00"));
    EXPECT_THAT(lines, Contains("A6 n 1 0"));
    EXPECT_THAT(lines, Contains("C6 n 1.25 0.00"));
    EXPECT_THAT(lines, Contains("D7 s INF"));
    EXPECT_THAT(lines, Contains("D8 s 1.5"));
    EXPECT_THAT(lines, Contains("E7 s 12,50 (18%)"));
    EXPECT_THAT(lines, Contains("C5 s Площадь, мкм²"));
    // One font for every written cell.
    std::vector<std::string> fonts;
    for (const std::string& line : lines) {
        if (line.starts_with("font ")) {
            fonts.push_back(line);
        }
    }
    EXPECT_EQ(fonts, std::vector<std::string>{"font Arial 10.0"});
    // Each column at least as wide as its longest text, wider columns for longer texts.
    const std::map<std::string, double> widths = widthsOf(lines);
    ASSERT_EQ(widths.size(), 5u) << test::dumpWorkbook(file);
    EXPECT_GE(widths.at("A"), 4);   // "Кадр"
    EXPECT_GE(widths.at("B"), 7);   // "Частица", "Среднее"
    EXPECT_GE(widths.at("C"), 13);  // "Площадь, мкм²"
    EXPECT_GE(widths.at("E"), 11);  // "12,50 (18%)"
    EXPECT_LT(widths.at("A"), widths.at("B"));
    EXPECT_LT(widths.at("E"), widths.at("C"));
    EXPECT_LT(widths.at("C"), 20);
}

TEST(TableWorkbook, TableWiderThanTheAlphabetIsWrittenWhole) {
    TempDir dir;
    Rows rows(4, std::vector<std::string>(30));
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 30; ++c) {
            rows[r][c] = "r" + std::to_string(r) + "c" + std::to_string(c);
        }
    }
    const std::filesystem::path file = dir.path() / "wide.xlsx";
    writeTableWorkbook(file, gridOver(rows), "wide", ',');
    const std::vector<std::string> lines = linesOf(test::dumpWorkbook(file));
    EXPECT_THAT(lines, Contains("Z3 s r0c25"));
    EXPECT_THAT(lines, Contains("AA3 s r0c26"));
    EXPECT_THAT(lines, Contains("AD6 s r3c29"));
    EXPECT_EQ(widthsOf(lines).size(), 30u);
}

TEST(TableWorkbook, FailureLeavesTheOlderFileAndNamesFileAndReason) {
    TempDir dir;
    const std::filesystem::path file = dir.path() / "table.xlsx";
    const Rows rows = measurementLike();
    writeTableWorkbook(file, gridOver(rows), "first", ',');
    const std::string before = readAll(file);

    TextGrid failing = gridOver(rows);
    failing.appendCell = [](std::string&, int r, int) {
        if (r == 5) {
            throw Error("прочитать ячейку не удалось");
        }
    };
    EXPECT_THROW(writeTableWorkbook(file, failing, "second", ','), Error);
    EXPECT_EQ(readAll(file), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);

    const std::filesystem::path nowhere = dir.path() / "missing" / "table.xlsx";
    try {
        writeTableWorkbook(nowhere, gridOver(rows), "title", ',');
        ADD_FAILURE() << "written into a missing folder";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), HasSubstr(nowhere.string()));
        EXPECT_THAT(e.what(), HasSubstr("No such file or directory"));
    }
}

TEST(TableWorkbook, CellNumbersAreExactlyTheNumberTexts) {
    struct Case {
        const char* text;
        char separator;
        bool number;
        double value;
        int decimals;
    };
    const Case cases[] = {
        {"12,50", ',', true, 12.5, 2},
        {"-0,125", ',', true, -0.125, 3},
        {"7", ',', true, 7, 0},
        {"12.50", '.', true, 12.5, 2},
        {"12.50", ',', false, 0, 0},
        {"12,", ',', false, 0, 0},
        {",5", ',', false, 0, 0},
        {"-", ',', false, 0, 0},
        {"", ',', false, 0, 0},
        {"1e5", ',', false, 0, 0},
        {"INF", ',', false, 0, 0},
        {" 1", ',', false, 0, 0},
        {"12,50 (18%)", ',', false, 0, 0},
    };
    for (const Case& c : cases) {
        CellNumber number;
        EXPECT_EQ(parseCellNumber(c.text, c.separator, number), c.number) << c.text;
        if (c.number) {
            EXPECT_EQ(number.value, c.value) << c.text;
            EXPECT_EQ(number.decimals, c.decimals) << c.text;
        }
    }
}

TEST(TableCsv, CaptionThenCellsWithBomAndReplacesWhole) {
    TempDir dir;
    const std::filesystem::path file = dir.path() / "table.csv";
    const Rows rows = {{"", "Среднее", "1,50"}, {"Кадр", "Частица", "Площадь"}, {"1", "1", ""}};
    writeTableCsv(file, gridOver(rows), "TABLE2 (1 кадр)");
    EXPECT_EQ(readAll(file),
              "\xEF\xBB\xBFTABLE2 (1 кадр)\n;Среднее;1,50\nКадр;Частица;Площадь\n1;1;\n");

    TextGrid failing = gridOver(rows);
    failing.appendCell = [](std::string&, int, int) { throw Error("oops"); };
    EXPECT_THROW(writeTableCsv(file, failing, "other"), Error);
    EXPECT_EQ(readAll(file),
              "\xEF\xBB\xBFTABLE2 (1 кадр)\n;Среднее;1,50\nКадр;Частица;Площадь\n1;1;\n");
}

TEST(TableCsv, LargeTableArrivesWhole) {
    TempDir dir;
    const std::filesystem::path file = dir.path() / "big.csv";
    const std::string cell = "1234567,89";
    const TextGrid grid{200000, 3, [&](std::string& out, int, int) { out += cell; }};
    writeTableCsv(file, grid, "big");
    const std::string text = readAll(file);
    const std::string line = cell + ";" + cell + ";" + cell + "\n";
    ASSERT_EQ(text.size(), 3 + 4 + 200000 * line.size());
    EXPECT_EQ(text.substr(text.size() - line.size()), line);
}

TEST(TablePrintLayout, ClockWithoutLeadingZeros) {
    EXPECT_EQ(printClockText({9, 5, 8, 12, 2003}), "9:5    8/12/2003");
    EXPECT_EQ(printClockText({0, 0, 1, 1, 2000}), "0:0    1/1/2000");
    EXPECT_EQ(printClockText({23, 59, 31, 10, 2026}), "23:59    31/10/2026");
}

TEST(TablePrintLayout, SixtyFourRowsFillOnePageAndOneRowOfTheNext) {
    Rows rows(64, std::vector<std::string>(6));
    for (int r = 0; r < 64; ++r) {
        for (int c = 0; c < 6; ++c) {
            rows[r][c] = std::to_string(r) + "/" + std::to_string(c);
        }
    }
    rows[10][3] = "";  // empty cells print nothing
    std::vector<PrintedText> printed;
    layOutTablePrint(gridOver(rows), "TABLE2 (2 кадра)", {9, 5, 8, 12, 2003},
                     [&](const PrintedText& t) { printed.push_back(t); });
    EXPECT_EQ(printPageCount(gridOver(rows)), 2);
    ASSERT_EQ(printed.size(), 2u + 64 * 6 - 1);
    EXPECT_EQ(printed[0].text, "TABLE2 (2 кадра)");
    EXPECT_EQ(std::make_tuple(printed[0].page, printed[0].x, printed[0].y),
              std::make_tuple(0, 200, 10));
    EXPECT_EQ(printed[1].text, "9:5    8/12/2003");
    EXPECT_EQ(std::make_tuple(printed[1].page, printed[1].x, printed[1].y),
              std::make_tuple(0, 2000, 10));

    const int columnX[] = {188, 320, 526, 768, 1010, 1252};
    for (std::size_t i = 2; i < printed.size(); ++i) {
        const PrintedText& t = printed[i];
        const std::size_t slash = t.text.find('/');
        const int r = std::stoi(t.text.substr(0, slash));
        const int c = std::stoi(t.text.substr(slash + 1));
        EXPECT_EQ(t.page, r < 63 ? 0 : 1) << t.text;
        EXPECT_EQ(t.y, (r < 63 ? r : r - 63) * 50 + 150) << t.text;
        EXPECT_EQ(t.x, columnX[c]) << t.text;
    }
    EXPECT_EQ(printed.back().text, "63/5");

    rows.pop_back();
    EXPECT_EQ(printPageCount(gridOver(rows)), 1);
    EXPECT_EQ(printPageCount(gridOver({})), 1);
}

}  // namespace
}  // namespace velmora
