// Grain size: the standards' relations against their tables, Student's t, the border rule of the
// planimetric count, a hexagonal tiling of known grain density, and the intercept count on the
// steel micrograph against the independent measurement that comes with it.
#include "engine/measurement/grain_size.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "engine/measurement/grain_size_report.h"
#include "engine/measurement/measurement_table.h"
#include "engine/particles/labels.h"
#include "engine/picture/bmp_codec.h"
#include "text_picture.h"

namespace velmora {
namespace {

TTariration micrometres(float pixelSize) {
    TTariration t;
    t.Name = "test";
    t.XValue = t.YValue = pixelSize;
    t.XRate = t.YRate = 0.001f;
    return t;
}

// Rows of the standards' tables: ASTM E112 G 0 is 7.75 grains/mm² at 1x and a mean intercept of
// 0.320 mm, each step of G doubles the density; ISO 643 G 0 is 8 grains/mm².
TEST(GrainSizeRelations, MatchTheStandardsTables) {
    const struct {
        double g;
        double astmDensity;
        double astmIntercept;
        double isoDensity;
    } rows[] = {
        {0, 7.75, 0.320, 8},       {1, 15.50, 0.226, 16},      {5, 248.0, 0.0566, 256},
        {8, 1984.0, 0.0200, 2048}, {10, 7936.0, 0.0100, 8192},
    };
    for (const auto& row : rows) {
        EXPECT_NEAR(astmGFromGrainsPerMm2(row.astmDensity), row.g, 0.005) << row.g;
        EXPECT_NEAR(astmGFromMeanIntercept(row.astmIntercept), row.g, 0.02) << row.g;
        EXPECT_NEAR(isoGFromGrainsPerMm2(row.isoDensity), row.g, 1e-9) << row.g;
        EXPECT_NEAR(isoGFromMeanIntercept(row.astmIntercept), row.g, 0.02) << row.g;
    }
    // The table's GOST number: 1 mm² is G -3; below 8e-6 mm² the scale ends.
    EXPECT_FLOAT_EQ(*gostGrainNumber(1.0f), -3.0f);
    EXPECT_FLOAT_EQ(*gostGrainNumber(1.0f / 1024), 7.0f);
    EXPECT_FALSE(gostGrainNumber(7e-6f));
    EXPECT_FALSE(gostGrainNumber(1.5f));
    EXPECT_FALSE(gostGrainNumber(std::nanf("")));
}

TEST(GrainSizeStatistics, StudentTMatchesPrintedTable) {
    const std::pair<int, double> table[] = {{1, 12.706}, {2, 4.303},  {4, 2.776},
                                            {9, 2.262},  {29, 2.045}, {120, 1.980}};
    for (const auto& [df, t] : table) {
        EXPECT_NEAR(studentT95(df), t, 0.0015) << df;
    }
}

TEST(GrainSizeStatistics, ConfidenceAndRelativeAccuracyOverFields) {
    // Five fields: mean 11, s = sqrt(2.5), CI = 2.776 * 1.5811 / sqrt(5) = 1.963, %RA 17.8.
    const FieldStatistics spread = fieldStatistics({10, 12, 11, 9, 13});
    EXPECT_EQ(spread.Fields, 5);
    EXPECT_DOUBLE_EQ(spread.Mean, 11);
    EXPECT_NEAR(spread.StandardDeviation, 1.5811, 1e-4);
    EXPECT_NEAR(spread.ConfidenceInterval95, 1.963, 1e-3);
    EXPECT_NEAR(spread.RelativeAccuracyPercent, 17.85, 0.01);
    EXPECT_TRUE(spread.MoreFieldsAdvised);

    const FieldStatistics close = fieldStatistics({100, 101, 99, 100});
    EXPECT_LT(close.RelativeAccuracyPercent, 10);
    EXPECT_FALSE(close.MoreFieldsAdvised);

    // One field has a mean but no spread, and no advice can be drawn from it.
    const FieldStatistics one = fieldStatistics({42});
    EXPECT_DOUBLE_EQ(one.Mean, 42);
    EXPECT_TRUE(std::isnan(one.ConfidenceInterval95));
    EXPECT_FALSE(one.MoreFieldsAdvised);
}

TEST(PlanimetricCount, BorderRuleHalvesCutGrainsAndQuartersCornerGrains) {
    const struct {
        std::vector<std::string> rows;
        int inside;
        int intercepted;
        int cornerGrains;
        double equivalent;
    } cases[] = {
        // Three corners in grains, the fourth on boundary; two grains cut by a side; two inside.
        {{"#.....#", "..###..", "..###..", "#.....#", ".......", "...#...", "###...."},
         2,
         2,
         3,
         2 + 1 + 0.75},
        // A grain along a whole side holds two corners: half a grain.
        {{"#####", ".....", "..#..", ".....", "#####"}, 1, 0, 2, 1 + 0.5 + 0.5},
        // One grain filling the field is one grain.
        {{"###", "###"}, 0, 0, 1, 1},
        // No grain at all.
        {{"...", "..."}, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const Picture picture = test::pictureFromText(c.rows);
        const PlanimetricCount count = planimetricCount(picture, micrometres(0.5f));
        EXPECT_EQ(count.Inside, c.inside) << c.rows[0];
        EXPECT_EQ(count.Intercepted, c.intercepted) << c.rows[0];
        EXPECT_EQ(count.CornerGrains, c.cornerGrains) << c.rows[0];
        EXPECT_DOUBLE_EQ(count.Equivalent, c.equivalent) << c.rows[0];
        const double areaMm2 = picture.width() * picture.height() * 0.25e-6;
        EXPECT_NEAR(count.FieldAreaMm2, areaMm2, areaMm2 * 1e-6);
        EXPECT_NEAR(count.GrainsPerMm2, c.equivalent / areaMm2, c.equivalent / areaMm2 * 1e-6);
    }
}

TEST(InterceptCount, LineEndsInsideGrainsCountHalf) {
    // A row crossed by a horizontal line through pixel centres: a grain cut by each end, whole
    // grains of 3, 1 and 2 pixels between boundaries.
    const Picture picture = test::pictureFromText({"##.###.#.##.##"});
    const PatternElement line{"line", false, {0.5, 0.5, 13.5, 0.5}, {}};
    const InterceptCount count = interceptCount(picture, micrometres(1), {line});
    ASSERT_EQ(count.Elements.size(), 1u);
    const ElementCount& e = count.Elements[0];
    EXPECT_EQ(e.Complete, 3);
    EXPECT_EQ(e.Ends, 2);
    EXPECT_DOUBLE_EQ(e.Intercepts, 4);
    EXPECT_EQ(e.CompletePx, (std::vector<double>{3, 1, 2}));
    EXPECT_DOUBLE_EQ(e.LengthPx, 14);
    EXPECT_DOUBLE_EQ(e.GrainLengthPx, 10);
    EXPECT_DOUBLE_EQ(count.MeanInterceptPx, 2.5);
    EXPECT_NEAR(count.MeanInterceptMm, 2.5e-3, 1e-9);
}

TEST(InterceptCount, LineAlongADentOfTheBoundaryStaysInOneGrain) {
    // The middle row dips into a dent of boundary and comes back into the same grain: one grain,
    // cut by both ends of the line, whatever the dent.
    const Picture picture = test::pictureFromText({
        "########",
        "##..#.##",
        "########",
    });
    const PatternElement line{"line", false, {0.5, 1.5, 7.5, 1.5}, {}};
    const ElementCount e = interceptCount(picture, micrometres(1), {line}).Elements[0];
    EXPECT_EQ(e.Complete, 0);
    EXPECT_EQ(e.Ends, 2);
    EXPECT_DOUBLE_EQ(e.Intercepts, 1);
    EXPECT_DOUBLE_EQ(e.GrainLengthPx, 5);
}

TEST(InterceptCount, CrossingAtATripleJunctionCountsHalfAnInterceptMore) {
    // The line passes from grain A to grain B across a boundary pixel whose lower neighbour is a
    // third grain C: a line just below would have crossed C as well.
    const Picture picture = test::pictureFromText({
        "###.###",
        "###.###",
        "##.#.##",
        "##.#.##",
    });
    const PatternElement line{"line", false, {0.5, 1.5, 6.5, 1.5}, {}};
    const ElementCount e = interceptCount(picture, micrometres(1), {line}).Elements[0];
    EXPECT_EQ(e.Ends, 2);
    EXPECT_EQ(e.TriplePoints, 1);
    EXPECT_DOUBLE_EQ(e.Intercepts, 1.5);
    // One row higher the boundary pixel has no third grain beside it.
    const PatternElement above{"line", false, {0.5, 0.5, 6.5, 0.5}, {}};
    EXPECT_EQ(interceptCount(picture, micrometres(1), {above}).Elements[0].TriplePoints, 0);
}

TEST(InterceptCount, DiagonalCrossesABoundaryOnlyAPixelThin) {
    // Two grains 4-separated by a one-pixel staircase; a diagonal through them steps from one to
    // the other across the staircase's corners without landing on it.
    const Picture picture = test::pictureFromText({
        "#####.",
        "####.#",
        "###.##",
        "##.###",
        "#.####",
        ".#####",
    });
    const PatternElement diagonal{"diagonal", false, {0.5, 0.5, 5.5, 5.5}, {}};
    const ElementCount e = interceptCount(picture, micrometres(1), {diagonal}).Elements[0];
    EXPECT_EQ(e.Ends, 2);
    EXPECT_EQ(e.Complete, 0);
    EXPECT_DOUBLE_EQ(e.GrainLengthPx, 6 * std::sqrt(2.0));
}

TEST(InterceptCount, CircleIsClosedAndWholeGrainCircleInterceptsNothing) {
    // A ring of grain cut by two boundary spokes: two complete intercepts, none split at the
    // place where the walk around the circle starts.
    std::vector<std::string> rows(41, std::string(41, '#'));
    for (int i = 0; i < 41; ++i) {
        rows[20][i] = '.';  // a horizontal boundary through the centre
    }
    const Picture picture = test::pictureFromText(rows);
    const PatternElement circle{"circle", true, {}, {20.5, 20.5, 15}};
    const ElementCount cut = interceptCount(picture, micrometres(1), {circle}).Elements[0];
    EXPECT_EQ(cut.Complete, 2);
    EXPECT_EQ(cut.Ends, 0);

    const Picture solid = test::pictureFromText(std::vector<std::string>(41, std::string(41, '#')));
    const InterceptCount whole = interceptCount(solid, micrometres(1), {circle});
    EXPECT_EQ(whole.Intercepts, 0);
    EXPECT_TRUE(std::isnan(whole.MeanInterceptPx));
}

TEST(InterceptPattern, FitsTheLargestCentredSquareOfAnyField) {
    for (const auto& [w, h] : {std::pair{800, 600}, std::pair{600, 800}, std::pair{101, 37}}) {
        const std::vector<PatternElement> pattern = threeCirclePattern(w, h);
        ASSERT_EQ(pattern.size(), 7u);
        const double side = std::min(w, h);
        double circumference = 0;
        for (const PatternElement& e : pattern) {
            if (e.IsCircle) {
                EXPECT_DOUBLE_EQ(e.Circle.CX, w / 2.0);
                EXPECT_DOUBLE_EQ(e.Circle.CY, h / 2.0);
                EXPECT_LE(e.Circle.R, side / 2);
                circumference += 2 * std::numbers::pi * e.Circle.R;
            } else {
                for (double x : {e.Line.X0, e.Line.X1}) {
                    EXPECT_GE(x, (w - side) / 2);
                    EXPECT_LE(x, (w + side) / 2);
                }
                for (double y : {e.Line.Y0, e.Line.Y1}) {
                    EXPECT_GE(y, (h - side) / 2);
                    EXPECT_LE(y, (h + side) / 2);
                }
            }
        }
        // The three circles are 500 of the figure's millimetres on its 100 mm side.
        EXPECT_NEAR(circumference, 5 * side, 1e-9);
    }
}

// A regular hexagonal tiling: each pixel belongs to the nearest centre of a triangular lattice of
// spacing `a`; a pixel whose right or lower neighbour belongs to another cell is boundary, so the
// grains are 4-separated by one-pixel lines.
// The lattice is turned and shifted against the picture so that no edge of the field runs along a
// row of cells, which would cut every cell of that row by the same fraction.
Picture hexagonalTiling(int width, int height, double a, double turn = 0.2) {
    const double rowStep = a * std::sqrt(3.0) / 2;
    auto cellOf = [&](double px, double py) {
        const double x = std::cos(turn) * px + std::sin(turn) * py + 0.37 * a;
        const double y = -std::sin(turn) * px + std::cos(turn) * py + 0.61 * a;
        const int j0 = static_cast<int>(std::floor(y / rowStep));
        long best = 0;
        double bestDistance = 1e300;
        for (int j = j0 - 1; j <= j0 + 2; ++j) {
            const double shift = (j & 1) ? a / 2 : 0;
            const int i0 = static_cast<int>(std::floor((x - shift) / a));
            for (int i = i0 - 1; i <= i0 + 2; ++i) {
                const double dx = x - (i * a + shift);
                const double dy = y - j * rowStep;
                const double d = dx * dx + dy * dy;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = (static_cast<long>(j) + 1000) * 100000 + (i + 1000);
                }
            }
        }
        return best;
    };
    std::vector<long> cells(static_cast<std::size_t>(width + 1) * (height + 1));
    for (int y = 0; y <= height; ++y) {
        for (int x = 0; x <= width; ++x) {
            cells[static_cast<std::size_t>(y) * (width + 1) + x] = cellOf(x + 0.5, y + 0.5);
        }
    }
    Picture picture(width, height, PixelFormat::pf1bit);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const long c = cells[static_cast<std::size_t>(y) * (width + 1) + x];
            const bool boundary = c != cells[static_cast<std::size_t>(y) * (width + 1) + x + 1] ||
                                  c != cells[static_cast<std::size_t>(y + 1) * (width + 1) + x];
            picture.setIndex(x, y, boundary ? 1 : 0);
        }
    }
    return picture;
}

TEST(GrainSizeOfHexagons, PlanimetricGMatchesTheKnownDensity) {
    for (const double a : {24.0, 30.0, 41.5}) {
        const Picture picture = hexagonalTiling(1600, 1200, a);
        const TTariration t = micrometres(0.25f);
        const double hexagonMm2 = std::sqrt(3.0) / 2 * a * a * std::pow(0.25e-3, 2);
        const double expected = astmGFromGrainsPerMm2(1 / hexagonMm2);
        const PlanimetricCount count = planimetricCount(picture, t);
        EXPECT_NEAR(count.GAstm, expected, 0.01) << a;
        EXPECT_NEAR(count.GIso, isoGFromGrainsPerMm2(1 / hexagonMm2), 0.01) << a;
    }
}

TEST(GrainSizeOfHexagons, MeanInterceptIsTheMeanChordOfAHexagon) {
    // For lines of all directions the mean chord of a convex grain is pi * area / perimeter,
    // pi * a / 4 for a hexagon of centre spacing a. The pattern has four directions, so the
    // tiling is turned through its 60 degrees of symmetry and the counts pooled. The boundary
    // lines take their area fraction off the length in grains (a test line samples areas in
    // proportion): the mean intercept in grains is (1 - boundary fraction) * pi * a / 4.
    const double a = 40;
    double grainLength = 0;
    double intercepts = 0;
    double boundary = 0;
    double pixels = 0;
    for (int step = 0; step < 12; ++step) {
        const Picture picture =
            hexagonalTiling(1200, 900, a, (1 + 5 * step) * std::numbers::pi / 180);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                boundary += picture.index(x, y);
            }
        }
        pixels += picture.width() * picture.height();
        const InterceptCount count =
            interceptCount(picture, micrometres(0.25f), threeCirclePattern(1200, 900));
        grainLength += count.GrainLengthPx;
        intercepts += count.Intercepts;
    }
    const double expected = (1 - boundary / pixels) * std::numbers::pi * a / 4;
    EXPECT_NEAR(grainLength / intercepts, expected, 0.02 * expected);
}

// The independent measurement of the steel segmentation: intercept lengths in pixels per line
// family, 1 to 4 the straight lines and 5 to 7 the circles.
std::map<int, std::vector<double>> steelIntercepts() {
    std::ifstream in(test::micrograph("steel_etched_intercepts_px.csv"));
    std::map<int, std::vector<double>> families;
    std::string line;
    std::getline(in, line);  // header
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string id;
        std::string length;
        std::getline(row, id, ',');
        std::getline(row, length);
        families[static_cast<int>(std::stod(id))].push_back(std::stod(length));
    }
    return families;
}

double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) {
        sum += x;
    }
    return sum / static_cast<double>(v.size());
}

TEST(GrainSizeOfSteel, InterceptAgreesWithTheIndependentMeasurementAndTheTable) {
    const Picture picture = readBmpFile(test::micrograph("steel_etched_grains_1bit.bmp")).picture;
    const TTariration t = micrometres(50.0f / 222.0f);
    const InterceptCount count =
        interceptCount(picture, t, threeCirclePattern(picture.width(), picture.height()));

    const std::map<int, std::vector<double>> file = steelIntercepts();
    std::vector<double> all;
    for (const auto& [family, lengths] : file) {
        all.insert(all.end(), lengths.begin(), lengths.end());
    }
    ASSERT_EQ(count.Elements.size(), file.size());
    for (std::size_t i = 0; i < count.Elements.size(); ++i) {
        const ElementCount& e = count.Elements[i];
        const std::vector<double>& theirs = file.at(static_cast<int>(i) + 1);
        std::cout << e.Name << ": " << e.Complete << " complete + " << e.Ends << " cut, N "
                  << e.Intercepts << ", P " << e.Intersections << " (" << e.Junctions
                  << " at junctions), mean complete " << mean(e.CompletePx) << " px, L/P "
                  << e.GrainLengthPx / e.Intersections << " px; file " << theirs.size()
                  << " intercepts, mean " << mean(theirs) << " px\n";
        // Every change of grain along the element crosses a boundary.
        EXPECT_GE(e.Intersections, e.Complete + 0.5 * e.Ends) << e.Name;
    }

    // The crossings a careful count finds, worked out apart from the engine
    // (bench/grain_crossings_check.py): the white strips thinned to their medial line by two
    // methods, spurs pruned, the line turned into straight segments, and the exact crossings of
    // each element averaged over its placements within half a pixel, so that a pass through a
    // junction counts as it does on average. The changes of labelled grain (12, 12, 18, 20, 32,
    // 20 and 17, 131 in all) miss the crossings of broken boundaries and half a crossing at every
    // junction.
    const double independent[] = {12.0, 14.0, 21.3, 21.8, 34.3, 21.5, 19.0};
    double expected = 0;
    for (std::size_t i = 0; i < count.Elements.size(); ++i) {
        EXPECT_NEAR(count.Elements[i].Intersections, independent[i], 1.25)
            << count.Elements[i].Name;
        expected += independent[i];
    }
    EXPECT_NEAR(count.Intersections, expected, 0.03 * expected);
    const double independentG =
        astmGFromMeanIntercept(count.GrainLengthPx / expected * t.XValue * t.XRate);
    std::cout << "independent P " << expected << ", G " << independentG << "\n";
    EXPECT_NEAR(count.GAstm, independentG, 0.1);
    const double fileMean = mean(all);
    const double fileMm = fileMean * t.XValue * t.XRate;
    std::vector<double> fileLines;
    std::vector<double> fileCircles;
    for (const auto& [family, lengths] : file) {
        std::vector<double>& into = family <= 4 ? fileLines : fileCircles;
        into.insert(into.end(), lengths.begin(), lengths.end());
    }
    std::cout << "lines: mean " << meanInterceptPx(count, false) << " px; file " << mean(fileLines)
              << " px\ncircles: mean " << meanInterceptPx(count, true) << " px; file "
              << mean(fileCircles) << " px\n";
    std::cout << "all: " << count.Intercepts << " intercepts, mean " << count.MeanInterceptPx
              << " px, G " << count.GAstm << "; file " << all.size() << " intercepts, mean "
              << fileMean << " px, G " << astmGFromMeanIntercept(fileMm) << "\n";
    EXPECT_NEAR(count.MeanInterceptPx, fileMean, 0.10 * fileMean);
    EXPECT_NEAR(count.GAstm, astmGFromMeanIntercept(fileMm), 0.3);

    // The straight lines lie where the file's lines lie: along the horizontal and the vertical
    // line the whole intercepts are the file's, one by one. Along the diagonals the file splits
    // a grain the segmentation keeps whole and keeps none of the runs of a pixel or two.
    for (int family = 1; family <= 2; ++family) {
        EXPECT_EQ(count.Elements[family - 1].CompletePx, file.at(family)) << family;
    }
    for (int family = 3; family <= 4; ++family) {
        const ElementCount& e = count.Elements[family - 1];
        EXPECT_NEAR(static_cast<double>(e.Complete), static_cast<double>(file.at(family).size()), 1)
            << e.Name;
    }

    // The table's GOST number of the same picture, measured as the window measures it.
    MeasurementTable table("TABLE1");
    TAutoMeasureFlags flags;
    flags.Square = flags.Length = flags.CalcNumber = true;
    Picture copy = picture;
    ParticleLabels labels;
    table.AddFrame(copy, labels, flags, t, '.');
    std::cout << "table GOST number " << table.GrainNumber() << "\n";
    EXPECT_NEAR(count.GAstm, table.GrainNumber(), 0.3);

    const GrainSizeSummary summary =
        summarizeGrainSize({measureGrainSizeField("steel", picture, t)}, t);
    ASSERT_TRUE(summary.GostNumber);
    EXPECT_NEAR(*summary.GostNumber, table.GrainNumber(), 0.01);
}

TEST(GrainSizeSummary, GrainSizeComesFromTheMeanOverFieldsNotTheMeanOfG) {
    GrainSizeField sparse;
    sparse.Planimetric.GrainsPerMm2 = 100;
    sparse.Intercept.MeanInterceptMm = 0.04;
    GrainSizeField dense;
    dense.Planimetric.GrainsPerMm2 = 400;
    dense.Intercept.MeanInterceptMm = 0.02;
    GrainSizeField empty;  // a field the pattern found no grain in
    empty.Planimetric.GrainsPerMm2 = 0;
    empty.Intercept.MeanInterceptMm = std::nan("");
    const GrainSizeSummary s = summarizeGrainSize({sparse, dense}, micrometres(1));
    EXPECT_DOUBLE_EQ(s.GrainsPerMm2.Mean, 250);
    EXPECT_DOUBLE_EQ(s.PlanimetricGAstm, astmGFromGrainsPerMm2(250));
    EXPECT_DOUBLE_EQ(s.InterceptGAstm, astmGFromMeanIntercept(0.03));

    const GrainSizeSummary withEmpty = summarizeGrainSize({sparse, dense, empty}, micrometres(1));
    EXPECT_EQ(withEmpty.MeanInterceptMm.Fields, 2);
    EXPECT_EQ(withEmpty.GrainsPerMm2.Fields, 3);
}

TEST(GrainSizeReport, NumbersKeepFourSignificantDigits) {
    // Densities run to thousands per mm² and intercepts to thousandths of a millimetre.
    const std::pair<double, const char*> cases[] = {
        {8072.061, "8072,06"}, {8.8614, "8,861"}, {0.0088614, "0,008861"},
        {0, "0,00"},           {-12.5, "-12,50"}, {std::nan(""), "—"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(significantText(value, ','), text) << value;
    }
}

}  // namespace
}  // namespace velmora
