// The measurement table: columns and headers, frames accumulating, sums, means, area fraction,
// caption and grain number, and the cell texts it writes.
#include "engine/measurement/measurement_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "engine/files/number_text.h"
#include "engine/measurement/cell_text.h"
#include "text_picture.h"

namespace velmora {
namespace {

using Flag = bool TAutoMeasureFlags::*;

// Builds a flag set holding only the given members: every flag listed in kAutoMeasureFlagKeys is
// cleared first, so nothing from the struct's default values leaks into a case.
TAutoMeasureFlags only(const std::vector<Flag>& on) {
    TAutoMeasureFlags flags;
    for (const AutoMeasureFlagKey& key : kAutoMeasureFlagKeys) {
        flags.*key.Member = false;
    }
    for (Flag flag : on) {
        flags.*flag = true;
    }
    return flags;
}

// Both axes get the same pixel size and rate. Going by the header texts in these tests, a rate of
// kMicrometre gives the мкм unit, kMillimetre gives мм, and any other rate gives an empty unit.
// The name "test" keeps the frame from counting as measured with the default calibration.
TTariration calibration(float pixelSize, float rate) {
    TTariration t;
    t.Name = "test";
    t.XValue = t.YValue = pixelSize;
    t.XRate = t.YRate = rate;
    return t;
}

constexpr float kMicrometre = 0.001f;
constexpr float kMillimetre = 1.0f;

// The expected texts are written with a comma; this gives them with the separator under test.
std::string withSeparator(std::string text, char separator) {
    // Every comma is replaced, so one expected text serves both separators; texts containing a
    // comma that is not a decimal separator cannot be written this way.
    for (char& c : text) {
        if (c == ',') {
            c = separator;
        }
    }
    return text;
}

// Reads every column of one row through cell(), which throws std::out_of_range for indices outside
// the grid, so the row must exist.
std::vector<std::string> rowOf(const MeasurementTable& table, int row) {
    std::vector<std::string> cells;
    for (int c = 0; c < table.colCount(); ++c) {
        cells.push_back(table.cell(row, c));
    }
    return cells;
}

// Each call gets fresh ParticleLabels, so AddFrame labels the picture itself. The optional result
// is empty on success and holds a message, such as kGrainNumberRequirement, when a requested
// result cannot be computed.
std::optional<std::string> addFrame(MeasurementTable& table, const std::vector<std::string>& rows,
                                    const TAutoMeasureFlags& flags, const TTariration& tariration,
                                    char separator = ',') {
    Picture picture = test::pictureFromText(rows);
    ParticleLabels labels;
    return table.AddFrame(picture, labels, flags, tariration, separator);
}

// `count` one-pixel particles in two rows.
std::vector<std::string> dots(int count) {
    // perRow is count / 2 rounded up. Particles go on rows 0 and 2, in every second column, so no
    // two pixels touch, not even diagonally. For count 37: perRow is 19, rows are 38 wide, 19 dots
    // on row 0 and 18 on row 2.
    const int perRow = (count + 1) / 2;
    std::vector<std::string> rows(3, std::string(2 * perRow, '.'));
    for (int i = 0; i < count; ++i) {
        rows[(i % 2) * 2][2 * (i / 2)] = '#';
    }
    return rows;
}

// `count` 3 x 3 squares side by side, one column apart.
std::vector<std::string> squares(int count) {
    // Each square is three "###." rows, so a square covers 9 pixels. The trailing blank column
    // after each one keeps neighbours apart.
    std::string row;
    for (int i = 0; i < count; ++i) {
        row += "###.";
    }
    return {row, row, row};
}

TEST(MeasurementTable, TableNameCountsTheOpenWindows) {
    // The argument counts the windows already open, so the name is one higher than it.
    EXPECT_EQ(tableNameFor(0), "TABLE1");
    EXPECT_EQ(tableNameFor(1), "TABLE2");
    EXPECT_EQ(tableNameFor(2), "TABLE3");
}

// Rows 0 and 1 hold the means and sums, row 2 the headers, and one row per particle follows: 37 +
// 3 = 40 rows. The default flags give the area and perimeter columns and leave both statistics
// rows blank. One pixel of 0.5 µm has an area of 0.5² = 0.25 µm².
TEST(MeasurementTable, FirstFrameWithDefaultFlags) {
    MeasurementTable table(tableNameFor(1));
    const auto message =
        addFrame(table, dots(37), TAutoMeasureFlags{}, calibration(0.5f, kMicrometre));
    EXPECT_FALSE(message);

    // The noun forms follow the count: 37 частиц, and later 2 частицы and 21 частица.
    EXPECT_EQ(table.caption(), "TABLE2 Всего 37 частиц. 1 кадр.");
    EXPECT_EQ(table.FrameCount(), 1);
    EXPECT_EQ(table.RowTotal(), 37);
    EXPECT_EQ(table.rowCount(), 40);
    EXPECT_EQ(table.colCount(), 4);
    // With one frame a single column is fixed; after a second frame the frame column joins it, as
    // the separator test checks.
    EXPECT_EQ(table.fixedColumns(), 1);
    EXPECT_EQ(rowOf(table, 2),
              (std::vector<std::string>{"Кадр", "Частица", "Площадь (кв. мкм)", "Периметр (мкм)"}));
    EXPECT_EQ(rowOf(table, 0), (std::vector<std::string>{"", "Среднее", "", ""}));
    EXPECT_EQ(rowOf(table, 1), (std::vector<std::string>{"", "Сумма", "", ""}));
    EXPECT_EQ(rowOf(table, 3), (std::vector<std::string>{"1", "1", "0,25", "0,50"}));
    EXPECT_EQ(rowOf(table, 39), (std::vector<std::string>{"1", "37", "0,25", "0,50"}));
}

TEST(MeasurementTable, EveryParameterInColumnOrder) {
    // The 3 x 3 ring: each of its parameters differs from the others, so a value in the wrong
    // column or scaled the wrong way shows.
    MeasurementTable table("TABLE1");
    // Starts from nothing and then switches on every keyed flag, so new flag keys are picked up
    // without editing the test.
    TAutoMeasureFlags all = only({});
    for (const AutoMeasureFlagKey& key : kAutoMeasureFlagKeys) {
        all.*key.Member = true;
    }
    // Statistics and the grain number are switched off so that only the parameter columns are
    // checked here.
    all.CalcSums = all.CalcMiddles = all.CalcNumber = false;
    // The ring has 8 pixels; at 2 mm a pixel, its area is 8 × 4 = 32 mm².
    addFrame(table, {".....", ".###.", ".#.#.", ".###.", "....."}, all,
             calibration(2, kMillimetre));

    EXPECT_EQ(rowOf(table, 2), (std::vector<std::string>{
                                   "Кадр", "Частица", "Площадь (кв. мм)", "Периметр (мм)",
                                   "Гладкость", "Длина (мм)", "Ширина (мм)", "Форм-фактор",
                                   "Размер (мм)", "Диаметр ГОСТ (мм)", "Угол наклона (град)"}));
    EXPECT_EQ(rowOf(table, 3),
              (std::vector<std::string>{"1", "1", "32,00", "19,31", "0,93", "5,66", "2,00", "0,35",
                                        "6,38", "5,66", "134,98"}));
}

// Runs one AddFrame and records, in order, the phase names it reports through the PhaseTimer. Each
// reported duration must be non-negative.
std::vector<std::string> phasesOf(Picture& picture, ParticleLabels& labels,
                                  const TAutoMeasureFlags& flags) {
    std::vector<std::string> phases;
    const PhaseTimer timer = [&](std::string_view phase, double seconds) {
        EXPECT_GE(seconds, 0.0);
        phases.emplace_back(phase);
    };
    MeasurementTable table("TABLE1");
    table.AddFrame(picture, labels, flags, calibration(1, kMillimetre), ',', timer);
    return phases;
}

// Each case lists the routines expected between the labelling phase, which runs first because the
// labels start invalid, and the table phase, which comes last. The area column alone needs no
// routine.
TEST(MeasurementTable, RoutinesRunForTheColumnsThatAreOn) {
    using F = TAutoMeasureFlags;
    struct Case {
        std::initializer_list<Flag> flags;
        std::vector<std::string> routines;
    } cases[] = {
        {{&F::Square}, {}},
        {{&F::Square, &F::Perimeter}, {"CalcPerimeter"}},
        // The smoothness routine computes the perimeter itself.
        {{&F::Perimeter, &F::Smoothness, &F::Diameter, &F::DiameterGOST},
         {"CalcSmoothness", "CalcDiameter", "CalcDiameterGOST"}},
        {{&F::Length}, {"CalcLength"}},
        {{&F::Thickness, &F::CalcSums}, {"CalcThickness"}},
        {{&F::EllipseAng}, {"CalcEllipseAng"}},
        // More than one scan of the map: the shared one.
        {{&F::FormFactor}, {"CalcAllParameters"}},
        {{&F::Perimeter, &F::EllipseAng}, {"CalcAllParameters"}},
        {{&F::Square, &F::Smoothness, &F::Length, &F::Diameter}, {"CalcAllParameters"}},
    };
    for (const Case& c : cases) {
        Picture picture = test::pictureFromText({"##.", "...", ".##"});
        ParticleLabels labels;
        std::vector<std::string> expected = {"label"};
        expected.insert(expected.end(), c.routines.begin(), c.routines.end());
        expected.push_back("table");
        // Every phase must appear, and in this exact order; an extra or repeated routine fails the
        // case.
        EXPECT_EQ(phasesOf(picture, labels, only(c.flags)), expected);
        // After AddFrame the labels are marked valid, so a later call with the same labels skips
        // labelling.
        EXPECT_TRUE(labels.LabelsValid);
    }
}

TEST(MeasurementTable, ValidLabelsAreUsedAsTheyAre) {
    Picture picture = test::pictureFromText({"##.", "...", ".##"});
    ParticleLabels labels;
    // Labelling here makes the labels valid before AddFrame runs, so AddFrame reports no labelling
    // phase.
    LabelParticles(picture, labels);
    // Even when they no longer match the picture: keeping them valid is the caller's business.
    picture = test::pictureFromText({"...", "...", "..."});
    std::vector<std::string> phases;
    MeasurementTable table("TABLE1");
    table.AddFrame(picture, labels, only({&TAutoMeasureFlags::Perimeter}),
                   calibration(1, kMillimetre), ',',
                   [&](std::string_view phase, double) { phases.emplace_back(phase); });
    // Only the perimeter routine and the table phase run.
    EXPECT_EQ(phases, (std::vector<std::string>{"CalcPerimeter", "table"}));
    // The two rows come from the stale labels of the first picture, not from the blank one now in
    // `picture`.
    EXPECT_EQ(table.RowTotal(), 2);
}

TEST(MeasurementTable, SharedScanGivesTheTextsOfTheSingleRoutines) {
    // A fixed seed keeps the random picture, and so every expected cell, the same on each run.
    std::mt19937 random(7);
    std::vector<std::string> rows(40, std::string(60, '.'));
    for (std::string& row : rows) {
        for (char& pixel : row) {
            pixel = random() % 100 < 45 ? '#' : '.';
        }
    }
    using F = TAutoMeasureFlags;
    const Flag columnOrder[] = {&F::Square,   &F::Perimeter,    &F::Smoothness,
                                &F::Length,   &F::Thickness,    &F::FormFactor,
                                &F::Diameter, &F::DiameterGOST, &F::EllipseAng};
    const TTariration tariration = calibration(0.37f, kMicrometre);
    MeasurementTable everything("TABLE1");
    addFrame(everything, rows, only({std::begin(columnOrder), std::end(columnOrder)}), tariration);
    // More than 50 particles make it likely that each routine meets a range of particle shapes.
    ASSERT_GT(everything.RowTotal(), 50);
    // Nine parameter columns plus the frame and particle columns.
    ASSERT_EQ(everything.colCount(), 11);
    // For each parameter alone, its single column 2 must match, text for text, the column it takes
    // in the table built by the shared scan.
    for (int i = 0; i < 9; ++i) {
        MeasurementTable single("TABLE1");
        addFrame(single, rows, only({columnOrder[i]}), tariration);
        // Starting at row 2 compares the header as well as every particle row.
        for (int r = 2; r < everything.rowCount(); ++r) {
            ASSERT_EQ(single.cell(r, 2), everything.cell(r, 2 + i))
                << "column " << i << " row " << r;
        }
    }
}

TEST(MeasurementTable, RatioAndAngleColumnsHaveAMeanButNoSum) {
    using F = TAutoMeasureFlags;
    MeasurementTable table("TABLE1");
    // Two particles: a 2 × 2 square and a bar of three pixels. The columns come out in the order
    // area, length, form factor, angle, whatever order the flags are listed in.
    addFrame(table, {"##.###", "##....", "......"},
             only({&F::Square, &F::FormFactor, &F::EllipseAng, &F::Length, &F::CalcSums,
                   &F::CalcMiddles}),
             calibration(1, kMillimetre));
    const std::vector<std::string> header = rowOf(table, 2);
    const std::vector<std::string> sums = rowOf(table, 1);
    const std::vector<std::string> means = rowOf(table, 0);
    for (int c = 2; c < table.colCount(); ++c) {
        // Only the form factor and angle columns leave their sum cell empty; every column, those
        // two included, gets a mean.
        const bool summed = header[c] != "Форм-фактор" && header[c] != "Угол наклона (град)";
        EXPECT_EQ(sums[c].empty(), !summed) << header[c];
        EXPECT_FALSE(means[c].empty()) << header[c];
    }
    // A later frame without those columns puts the sums of its own columns where they stood.
    addFrame(table, {"#."}, only({&F::Square, &F::Length, &F::CalcSums}),
             calibration(1, kMillimetre));
    EXPECT_FALSE(table.cell(1, 3).empty());
}

TEST(MeasurementTable, CaptionSaysWhenTheDefaultCalibrationWasUsed) {
    MeasurementTable table("TABLE1");
    // A calibration named "test" does not count as the default one.
    addFrame(table, dots(2), TAutoMeasureFlags{}, calibration(0.5f, kMicrometre));
    EXPECT_EQ(table.caption(), "TABLE1 Всего 2 частицы. 1 кадр.");
    EXPECT_FALSE(table.defaultCalibrationUsed());
    // The store matches section names without regard to case, so does the check.
    TTariration fallback;
    fallback.Name = "Default Tariration";
    addFrame(table, dots(3), TAutoMeasureFlags{}, fallback);
    EXPECT_EQ(table.caption(), "TABLE1 Всего 5 частиц. 2 кадра (калибровка по умолчанию).");
    // Once such a frame is in the table, the note stays whatever the later frames were measured
    // with.
    addFrame(table, dots(16), TAutoMeasureFlags{}, calibration(0.5f, kMicrometre));
    EXPECT_EQ(table.caption(), "TABLE1 Всего 21 частица. 3 кадра (калибровка по умолчанию).");
    EXPECT_TRUE(table.defaultCalibrationUsed());
}

class MeasurementTableSeparator : public testing::TestWithParam<char> {};

// Every test in this suite runs once with a comma and once with a point as the decimal separator.
INSTANTIATE_TEST_SUITE_P(BothSeparators, MeasurementTableSeparator, testing::Values(',', '.'));

TEST_P(MeasurementTableSeparator, SecondFrameContinuesRowsSumsMeansAndFraction) {
    const char sep = GetParam();
    const auto s = [sep](const char* text) { return withSeparator(text, sep); };
    const TTariration half = calibration(0.5f, kMicrometre);
    const TAutoMeasureFlags flags = only(
        {&TAutoMeasureFlags::Square, &TAutoMeasureFlags::Perimeter, &TAutoMeasureFlags::CalcSums,
         &TAutoMeasureFlags::CalcMiddles, &TAutoMeasureFlags::CalcStatistics});
    MeasurementTable table("TABLE2");

    // A 2 x 2 square (area 4, perimeter 4.8284) and a bar of 5 (perimeter 5); field 1.5 x 4.
    addFrame(table, {"##......", "##.#####", "........"}, flags, half, sep);
    EXPECT_EQ(rowOf(table, 1), (std::vector<std::string>{"", "Сумма", s("2,25 (38%)"), s("4,91")}));
    // The sum is a float: 4.91 is held as 4.90999985, so half of it shows as 2.45, not 2.46.
    EXPECT_EQ(rowOf(table, 0), (std::vector<std::string>{"", "Среднее", s("1,13"), s("2,45")}));
    EXPECT_EQ(table.fixedColumns(), 1);

    // A 3 x 3 square (perimeter 8); field 2 x 2.5.
    addFrame(table, {".....", ".###.", ".###.", ".###."}, flags, half, sep);
    EXPECT_EQ(table.caption(), "TABLE2 Всего 3 частицы. 2 кадра.");
    EXPECT_EQ(table.FrameCount(), 2);
    EXPECT_EQ(table.fixedColumns(), 2);
    // Particle numbers run on across frames: the third particle is numbered 3 in frame 2.
    EXPECT_EQ(rowOf(table, 3), (std::vector<std::string>{"1", "1", s("1,00"), s("2,41")}));
    EXPECT_EQ(rowOf(table, 4), (std::vector<std::string>{"1", "2", s("1,25"), s("2,50")}));
    EXPECT_EQ(rowOf(table, 5), (std::vector<std::string>{"2", "3", s("2,25"), s("4,00")}));
    // The sum reads the two-decimal texts back: 2.41 + 2.50 + 4.00, not 2.4142 + 2.5 + 4.
    EXPECT_EQ(rowOf(table, 1), (std::vector<std::string>{"", "Сумма", s("4,50 (41%)"), s("8,91")}));
    EXPECT_EQ(rowOf(table, 0), (std::vector<std::string>{"", "Среднее", s("1,50"), s("2,97")}));
    EXPECT_FLOAT_EQ(table.FieldArea(), 11.0f);
    EXPECT_FLOAT_EQ(table.AreaSum(), 4.5f);
}

TEST_P(MeasurementTableSeparator, AreaSumCellCarriesTheFraction) {
    const char sep = GetParam();
    // Two 5 x 5 squares, 50 pixels of 0.25: an area of 12.5 in a field of 7 x 10.
    std::vector<std::string> rows(14, std::string(20, '.'));
    for (int r = 2; r < 7; ++r) {
        rows[r].replace(2, 5, "#####");
        rows[r].replace(10, 5, "#####");
    }
    MeasurementTable table("TABLE1");
    addFrame(table, rows,
             only({&TAutoMeasureFlags::Square, &TAutoMeasureFlags::Perimeter,
                   &TAutoMeasureFlags::CalcSums}),
             calibration(0.5f, kMicrometre), sep);
    EXPECT_EQ(table.cell(1, 2), withSeparator("12,50 (18%)", sep));
    // Each square has a perimeter of 20 pixels, 8 µm, so the two sum to 16.00.
    EXPECT_EQ(table.cell(1, 3), withSeparator("16,00", sep));
    // Means are off, so the mean row stays blank.
    EXPECT_EQ(table.cell(0, 2), "");
}

TEST(MeasurementTable, GrainNumberCases) {
    // The grain number needs both the area and the length columns; a frame without them gets the
    // message kGrainNumberRequirement.
    const TAutoMeasureFlags flags = only(
        {&TAutoMeasureFlags::Square, &TAutoMeasureFlags::Length, &TAutoMeasureFlags::CalcNumber});
    struct Case {
        const char* what;
        float pixelSize;  // in millimetres; the particle is a 2 x 2 square
        const char* sentence;
        float grainNumber;
    } cases[] = {
        {"mean area exactly 1 mm²", 0.5f, " Номер зерна -3,00.", -3.0f},
        {"mean area 0.01 mm²", 0.05f, " Номер зерна 3,64.", 3.643856f},
        {"mean area below 8e-6 mm²", 0.001f, " Номер зерна не определяется.", 21.0f},
        {"mean area above 1 mm²", 1.0f, " Номер зерна не определяется.", 21.0f},
    };
    for (const Case& c : cases) {
        MeasurementTable table("TABLE1");
        EXPECT_FALSE(addFrame(table, {"##", "##"}, flags, calibration(c.pixelSize, kMillimetre)))
            << c.what;
        EXPECT_EQ(table.caption(), std::string("TABLE1 Всего 1 частица. 1 кадр.") + c.sentence)
            << c.what;
        EXPECT_FLOAT_EQ(table.GrainNumber(), c.grainNumber) << c.what;
    }
}

TEST(MeasurementTable, GrainNumberOverTwoFrames) {
    // 25 squares of 9 pixels of 9.04 µm: each area 735.49 µm², mean 7.3549e-4 mm².
    const TAutoMeasureFlags flags =
        only({&TAutoMeasureFlags::Square, &TAutoMeasureFlags::Perimeter, &TAutoMeasureFlags::Length,
              &TAutoMeasureFlags::CalcNumber});
    const TTariration micrometres = calibration(9.04f, kMicrometre);
    MeasurementTable table(tableNameFor(2));
    // 12 and then 13 squares; the mean is taken over all 25 particles of both frames.
    addFrame(table, squares(12), flags, micrometres);
    addFrame(table, squares(13), flags, micrometres);
    // Each square is 9 × 9.04² = 735.49 µm².
    EXPECT_EQ(table.cell(3, 2), "735,49");
    EXPECT_EQ(table.caption(), "TABLE3 Всего 25 частиц. 2 кадра. Номер зерна 7,41.");
    // −3 − log2(7.3549e-4) = −3 + 10.409 = 7.409, which the caption rounds to 7,41.
    EXPECT_NEAR(table.GrainNumber(), 7.409, 0.001);
}

TEST(MeasurementTable, GrainNumberWithoutLengthAsksForTheColumns) {
    MeasurementTable table("TABLE1");
    const TTariration mm = calibration(0.5f, kMillimetre);
    addFrame(table, {"##", "##"},
             only({&TAutoMeasureFlags::Square, &TAutoMeasureFlags::Length,
                   &TAutoMeasureFlags::CalcNumber}),
             mm);
    // The first frame has both columns, so a grain number of −3 is established.
    ASSERT_EQ(table.GrainNumber(), -3.0f);

    for (Flag missing : {&TAutoMeasureFlags::Length, &TAutoMeasureFlags::Square}) {
        TAutoMeasureFlags flags = only({&TAutoMeasureFlags::Square, &TAutoMeasureFlags::Length,
                                        &TAutoMeasureFlags::CalcNumber});
        flags.*missing = false;
        // The frame is still added (the final caption counts it), but the message is returned and
        // the caption drops its grain number sentence.
        const auto message = addFrame(table, {"#."}, flags, mm);
        EXPECT_EQ(message, std::string(kGrainNumberRequirement));
        EXPECT_EQ(table.caption().find("Номер зерна"), std::string::npos) << table.caption();
        // GrainNumber() keeps the value from the last frame that could compute it.
        EXPECT_EQ(table.GrainNumber(), -3.0f);
    }
    EXPECT_EQ(table.caption(), "TABLE1 Всего 3 частицы. 3 кадра.");
}

TEST(MeasurementTable, UnitOutsideTheKnownOnesIsEmpty) {
    MeasurementTable table("TABLE1");
    // A rate of 5 matches no known unit, so the header texts lose their unit.
    addFrame(table, {"#"}, TAutoMeasureFlags{}, calibration(1, 5.0f));
    EXPECT_EQ(table.cell(2, 2), "Площадь (кв. )");
    EXPECT_EQ(table.cell(2, 3), "Периметр ()");
}

TEST_P(MeasurementTableSeparator, FrameWithoutParticlesOnlyGrowsTheField) {
    const char sep = GetParam();
    const TAutoMeasureFlags flags =
        only({&TAutoMeasureFlags::Square, &TAutoMeasureFlags::Perimeter,
              &TAutoMeasureFlags::CalcSums, &TAutoMeasureFlags::CalcMiddles});
    MeasurementTable table("TABLE1");
    addFrame(table, {"##..", "##..", "....", "...."}, flags, calibration(1, kMillimetre), sep);
    EXPECT_EQ(table.cell(1, 2), withSeparator("4,00 (25%)", sep));
    const std::vector<std::string> means = rowOf(table, 0);
    const std::string perimeterSum = table.cell(1, 3);

    // A blank frame adds no rows and leaves the perimeter sum and the means unchanged. Its 16
    // pixels still enlarge the field to 32, so 4 / 32 = 12.5% shows as 13%.
    addFrame(table, {"....", "....", "....", "...."}, flags, calibration(1, kMillimetre), sep);
    EXPECT_EQ(table.FrameCount(), 2);
    EXPECT_EQ(table.RowTotal(), 1);
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.caption(), "TABLE1 Всего 1 частица. 2 кадра.");
    EXPECT_EQ(table.cell(1, 2), withSeparator("4,00 (13%)", sep));
    EXPECT_EQ(table.cell(1, 3), perimeterSum);
    EXPECT_EQ(rowOf(table, 0), means);
    EXPECT_FLOAT_EQ(table.FieldArea(), 32.0f);
}

TEST(MeasurementTable, NoParticleRowsAtAll) {
    MeasurementTable table("TABLE1");
    TAutoMeasureFlags flags =
        only({&TAutoMeasureFlags::Square, &TAutoMeasureFlags::Length, &TAutoMeasureFlags::CalcSums,
              &TAutoMeasureFlags::CalcMiddles, &TAutoMeasureFlags::CalcNumber});
    // With no particles the mean cells stay empty, the sums read zero, and the grain number reads
    // as not determined, with GrainNumber() at 21.
    addFrame(table, {"...", "..."}, flags, calibration(1, kMillimetre));
    EXPECT_EQ(rowOf(table, 0), (std::vector<std::string>{"", "Среднее", "", ""}));
    EXPECT_EQ(rowOf(table, 1), (std::vector<std::string>{"", "Сумма", "0,00 (0%)", "0,00"}));
    EXPECT_EQ(table.caption(), "TABLE1 Всего 0 частиц. 1 кадр. Номер зерна не определяется.");
    EXPECT_EQ(table.GrainNumber(), 21.0f);
}

TEST(MeasurementTable, NoParameterColumns) {
    MeasurementTable table("TABLE1");
    // No parameter flags leave only the frame and particle columns; row 4 is the second particle.
    addFrame(table, {"#.#"}, only({&TAutoMeasureFlags::CalcSums, &TAutoMeasureFlags::CalcMiddles}),
             calibration(1, kMillimetre));
    EXPECT_EQ(table.colCount(), 2);
    EXPECT_EQ(rowOf(table, 4), (std::vector<std::string>{"1", "2"}));
}

TEST(MeasurementTable, EarlierRowsKeepTheirColumnsWhenTheFlagsChange) {
    const TTariration mm = calibration(1, kMillimetre);
    const TAutoMeasureFlags both = only(
        {&TAutoMeasureFlags::Square, &TAutoMeasureFlags::Perimeter, &TAutoMeasureFlags::CalcSums});
    MeasurementTable table("TABLE1");
    addFrame(table, {"##", "##"}, both, mm);
    // The second frame has no area column, so its perimeter takes column 2 and the area column is
    // gone.
    addFrame(table, {"#"}, only({&TAutoMeasureFlags::Perimeter, &TAutoMeasureFlags::CalcSums}), mm);
    // The headers follow the flags of the last frame; the first frame's area stays in column 2,
    // and the sum of column 2 now mixes it with the perimeter of the second frame.
    EXPECT_EQ(table.colCount(), 3);
    EXPECT_EQ(rowOf(table, 2), (std::vector<std::string>{"Кадр", "Частица", "Периметр (мм)"}));
    EXPECT_EQ(rowOf(table, 3), (std::vector<std::string>{"1", "1", "4,00"}));
    EXPECT_EQ(rowOf(table, 4), (std::vector<std::string>{"2", "2", "1,00"}));
    // Column 2 sums the first frame's area of 4 and the second frame's perimeter of 1.
    EXPECT_EQ(table.cell(1, 2), "5,00");

    addFrame(table, {"#"}, both, mm);
    EXPECT_EQ(rowOf(table, 3), (std::vector<std::string>{"1", "1", "4,00", "4,83"}));
    // The second frame measured no perimeter, so its cell in the restored perimeter column stays
    // empty. The perimeter sum is 4.83 + 1.00 = 5.83.
    EXPECT_EQ(rowOf(table, 4), (std::vector<std::string>{"2", "2", "1,00", ""}));
    EXPECT_EQ(rowOf(table, 5), (std::vector<std::string>{"3", "3", "1,00", "1,00"}));
    EXPECT_EQ(table.cell(1, 3), "5,83");
}

TEST(MeasurementTable, EmptyCellsCountInMeansButNotInTheGrainNumber) {
    const TTariration mm = calibration(0.5f, kMillimetre);
    MeasurementTable table("TABLE1");
    // Two particles measured with no parameter column, then one of exactly 1 mm².
    addFrame(table, {"#.#"}, only({}), mm);
    addFrame(table, {"##", "##"},
             only({&TAutoMeasureFlags::Square, &TAutoMeasureFlags::Length,
                   &TAutoMeasureFlags::CalcMiddles, &TAutoMeasureFlags::CalcNumber}),
             mm);
    // The first frame measured no area, so row 3 has no area cell.
    EXPECT_EQ(table.cell(3, 2), "");
    // The mean divides the one area of 1.00 by all three rows: 1 / 3 = 0.33.
    EXPECT_EQ(table.cell(0, 2), "0,33");
    // The mean area is that of the one particle whose area was measured.
    EXPECT_EQ(table.caption(), "TABLE1 Всего 3 частицы. 2 кадра. Номер зерна -3,00.");
}

TEST(MeasurementTable, FieldCountsOnlyFramesThatMeasuredTheArea) {
    const TTariration mm = calibration(1, kMillimetre);
    MeasurementTable table("TABLE1");
    // Sums off in the first frame: its area still belongs to the fraction, and so does its field.
    addFrame(table, {"#.", ".."}, only({&TAutoMeasureFlags::Square}), mm);
    addFrame(table, {"#.", ".."}, only({&TAutoMeasureFlags::Square, &TAutoMeasureFlags::CalcSums}),
             mm);
    EXPECT_EQ(table.cell(1, 2), "2,00 (25%)");
    EXPECT_FLOAT_EQ(table.FieldArea(), 8.0f);
}

TEST(MeasurementTable, CellOutsideTheGridThrows) {
    MeasurementTable table("TABLE1");
    // One particle gives 4 rows, and the default flags give 4 columns, so valid indices are 0 to
    // 3.
    addFrame(table, {"#"}, TAutoMeasureFlags{}, calibration(1, kMillimetre));
    EXPECT_THROW(table.cell(4, 0), std::out_of_range);
    EXPECT_THROW(table.cell(0, 4), std::out_of_range);
    EXPECT_THROW(table.cell(-1, 0), std::out_of_range);
}

TEST(MeasurementTable, DecimalsApplyToEveryNumberCell) {
    // The second argument sets the number of decimals used by every number cell, the fraction
    // excepted.
    MeasurementTable table("TABLE1", 4);
    addFrame(table, {"##", "##"},
             only({&TAutoMeasureFlags::Square, &TAutoMeasureFlags::Perimeter,
                   &TAutoMeasureFlags::CalcSums, &TAutoMeasureFlags::CalcMiddles}),
             calibration(1, kMillimetre));
    EXPECT_EQ(rowOf(table, 3), (std::vector<std::string>{"1", "1", "4,0000", "4,8284"}));
    // The 2 × 2 square fills the whole 2 × 2 field, so the fraction is 100%.
    EXPECT_EQ(rowOf(table, 1), (std::vector<std::string>{"", "Сумма", "4,0000 (100%)", "4,8284"}));
    EXPECT_EQ(rowOf(table, 0), (std::vector<std::string>{"", "Среднее", "4,0000", "4,8284"}));
}

// The table writes and reads its number cells without the general formatter; both must agree
// with it exactly, ties and all.
TEST(CellText, AgreesWithTheGeneralFormatterAndParser) {
    // The fixed values cover both zeros, ties at two decimals, tiny and huge magnitudes, the float
    // maximum, and the largest integer a float holds exactly.
    std::vector<float> values = {0.0f,    -0.0f,  0.125f, 2.675f,  -0.004f, -0.005f,    0.005f,
                                 0.015f,  1.005f, 37.5f,  99.995f, 1e-30f,  1e19f,      1e20f,
                                 3.4e38f, -2.5f,  0.5f,   1.5f,    1e7f,    16777215.0f};
    // A fixed seed keeps the 22,000 generated values the same on every run.
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> magnitude(-12.0f, 12.0f);
    for (int i = 0; i < 20000; ++i) {
        // These are magnitudes from 1e-12 to 1e12, with the sign alternating.
        values.push_back((i % 2 ? -1.0f : 1.0f) * std::pow(10.0f, magnitude(random)));
    }
    for (int i = 0; i < 2000; ++i) {
        // Values a whole number of half-cents apart, where rounding has to break a tie.
        values.push_back(static_cast<float>(random() % 200000) / 200.0f);
    }
    for (char separator : {',', '.'}) {
        for (int decimals = 0; decimals <= 10; ++decimals) {
            for (float v : values) {
                const std::string expected = formatFixed(v, decimals, separator);
                // The comparison runs for both separators and for every count of decimals from 0
                // to 10.
                ASSERT_EQ(cellText(v, decimals, separator), expected) << v << " " << decimals;
                const double number = cellNumber(v, decimals, separator);
                // The number the table keeps must equal exactly what the general parser reads back
                // from the formatted text; the sums and means are built from these numbers.
                ASSERT_EQ(number, *parseReal(expected, separator)) << v << " " << decimals;
            }
        }
    }
}

}  // namespace
}  // namespace velmora
