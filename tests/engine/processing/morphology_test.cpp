// Morphology: shapes after erosion and dilation by the plus element, the border, and the fast
// paths against the literal run-by-run growth.
#include "engine/processing/morphology.h"

#include <gtest/gtest.h>

#include <random>

#include "literal_routines.h"
#include "engine/picture/convert.h"
#include "text_picture.h"

namespace velmora {
namespace {

// Checks MorphoChange by running small text pictures through erosion, dilation, opening and
// closing and comparing the text that comes back, then checks that repeated calls add up, that
// GrowColour on a sub-table of a wider label map equals the literal run-by-run step, that
// MorphoChange on random pictures equals literalMorphoChange, and that huge pass counts end where
// further passes change nothing. apply turns each Op into one or two MorphoChange calls, and
// kCases drives the table test in both 1-bit and 32-bit input formats. The cases show that a count
// n gives n + 1 growth steps.
enum class Op { erode, dilate, open, close };

// Opening is erosion followed by dilation, and closing the reverse, as two separate calls with the
// same n.
void apply(Picture& p, Op op, int n) {
    switch (op) {
        case Op::erode:
            MorphoChange(p, true, false, n);
            break;
        case Op::dilate:
            MorphoChange(p, false, true, n);
            break;
        case Op::open:
            MorphoChange(p, true, false, n);
            MorphoChange(p, false, true, n);
            break;
        case Op::close:
            MorphoChange(p, false, true, n);
            MorphoChange(p, true, false, n);
            break;
    }
}

// One table row: '#' marks black pixels and '.' white ones, in both input and expected rows.
struct Case {
    const char* name;
    Op op;
    int n;
    std::vector<std::string> input;
    std::vector<std::string> expected;
};

// Thirteen pixels (1 + 3 + 5 + 3 + 1) lie within two plus-shaped steps of the centre, which is
// what n = 1 gives.
const std::vector<std::string> kDiamond = {
    ".......", "...#...", "..###..", ".#####.", "..###..", "...#...", ".......",
};

// With n = 1 a 5 x 5 square loses two pixels per side, leaving its centre, while a 4 x 4 square
// loses everything. Opening the 5 x 5 square then grows that centre back by two steps into
// kDiamond. Pixels outside the picture never take part, so erosion cannot eat in from the border.
const Case kCases[] = {
    {"single pixel dilated, n = 1: 13-pixel diamond",
     Op::dilate,
     1,
     {".......", ".......", ".......", "...#...", ".......", ".......", "......."},
     kDiamond},
    {"n = 0 is one step",
     Op::dilate,
     0,
     {".....", ".....", "..#..", ".....", "....."},
     {".....", "..#..", ".###.", "..#..", "....."}},
    {"5 x 5 square eroded, n = 1: its centre",
     Op::erode,
     1,
     {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."},
     {".......", ".......", ".......", "...#...", ".......", ".......", "......."}},
    {"4 x 4 square eroded, n = 1: gone",
     Op::erode,
     1,
     {"......", ".####.", ".####.", ".####.", ".####.", "......"},
     {"......", "......", "......", "......", "......", "......"}},
    {"5 x 5 square opened, n = 1: diamond",
     Op::open,
     1,
     {".......", ".#####.", ".#####.", ".#####.", ".#####.", ".#####.", "......."},
     kDiamond},
    {"bar on the left border eroded, n = 0: the border column stays",
     Op::erode,
     0,
     {"##....", "##....", "##....", "##....", "##...."},
     {"#.....", "#.....", "#.....", "#.....", "#....."}},
    {"all black eroded: nothing comes in from outside",
     Op::erode,
     3,
     {"####", "####", "####"},
     {"####", "####", "####"}},
    {"dilation stops at the border",
     Op::dilate,
     0,
     {"#...", "....", "...#"},
     {"##..", "#..#", "..##"}},
    {"closing fills a one-pixel hole and gives the square back",
     Op::close,
     0,
     {".........", ".........", "..#####..", "..#####..", "..##.##..", "..#####..", "..#####..",
      ".........", "........."},
     {".........", ".........", "..#####..", "..#####..", "..#####..", "..#####..", "..#####..",
      ".........", "........."}},
    {"negative n runs no pass", Op::dilate, -1, {"#...", "....", "...#"}, {"#...", "....", "...#"}},
};

// Whatever the input format, the result must be 1-bit with the palette black then white.
TEST(MorphoChange, ShapesAfterEachOperation) {
    for (const Case& c : kCases) {
        for (PixelFormat format : {PixelFormat::pf1bit, PixelFormat::pf32bit}) {
            Picture p = test::pictureFromText(c.input, format);
            apply(p, c.op, c.n);
            ASSERT_EQ(p.format(), PixelFormat::pf1bit) << c.name;
            EXPECT_EQ(p.palette(), (std::vector<Rgb>{kBlack, kWhite})) << c.name;
            EXPECT_EQ(test::textFromPicture(p), c.expected) << c.name << " " << formatName(format);
        }
    }
}

// A 9 x 9 square minus 4 pixels per side is 1 x 1, the pixel at (5, 5).
TEST(MorphoChange, PressesAccumulate) {
    // Two erosions with n = 1 take 4 pixels off each side.
    std::vector<std::string> rows(11, std::string(11, '.'));
    for (int y = 1; y <= 9; ++y) {
        rows[y] = ".#########.";
    }
    Picture p = test::pictureFromText(rows);
    MorphoChange(p, true, false, 1);
    MorphoChange(p, true, false, 1);
    std::vector<std::string> expected(11, std::string(11, '.'));
    expected[5][5] = '#';
    EXPECT_EQ(test::textFromPicture(p), expected);
}

// The fixed seed makes every run draw the same 80 tables. Cells and the key are drawn from -1, 0
// and 1, so the key sometimes matches no cell and nothing may change.
TEST(GrowColour, RowBufferedStepEqualsTheLiteralStep) {
    std::mt19937 random(17);
    std::uniform_int_distribution<int> size(1, 40);
    std::uniform_int_distribution<int> value(0, 2);
    for (int round = 0; round < 80; ++round) {
        // A sub-table of a wider map: only its own cells may change.
        const int rows = size(random);
        const int cols = size(random);
        TLabelMap map;
        // The map is two rows and three columns larger than the grown table. Comparing the whole
        // cells vector therefore also proves that cells outside the table stay as drawn.
        map.rowCount = rows + 2;
        map.colCount = cols + 3;
        map.cells.resize(static_cast<std::size_t>(map.rowCount) * map.colCount);
        for (std::int32_t& cell : map.cells) {
            cell = value(random) - 1;
        }
        TLabelMap expected = map;
        const std::int32_t key = value(random) - 1;
        GrowColour(rows, cols, CellGrid::of(map), key);
        test::literalGrowColour(rows, cols, CellGrid::of(expected), key);
        EXPECT_EQ(map.cells, expected.cells) << rows << "x" << cols << " key " << key;
    }
}

TEST(MorphoChange, MatchesTheLiteralPasses) {
    std::mt19937 random(23);
    std::uniform_int_distribution<int> size(1, 150);
    const Rgb grey = makeRgb(60, 60, 60);
    struct Mode {
        bool erode, dilate;
    } modes[] = {{true, false}, {false, true}, {true, true}};
    for (int round = 0; round < 40; ++round) {
        const int w = size(random);
        // Heights of 1 to 50 keep pictures wide and flat, so rows cover several widths.
        const int h = size(random) / 3 + 1;
        // Cycles n through -1, 0, 1, 2 and 3, so no-pass and one-step counts are covered too.
        const int n = round % 5 - 1;
        // The black share cycles through 25, 40, 55 and 70 percent.
        const Picture binary = test::randomBinary(random, w, h, 25 + round % 4 * 15);
        // The grey pixels are neither black nor white, so the colour pictures also test how the
        // input is turned into black and white.
        const Picture colour = test::randomPicture(random, w, h, {kBlack, kWhite, grey}, {2, 2, 1});
        for (const Mode& m : modes) {
            for (const Picture* input : {&binary, &colour}) {
                Picture fast = *input;
                MorphoChange(fast, m.erode, m.dilate, n);
                EXPECT_EQ(fast, test::literalMorphoChange(*input, m.erode, m.dilate, n))
                    << w << "x" << h << " n " << n << " erode " << m.erode << " dilate " << m.dilate
                    << " " << formatName(input->format());
            }
        }
    }
}

TEST(MorphoChange, HugeCountsStopAtTheFixedPoint) {
    Picture p = test::pictureFromText({"......", "..#...", "......"});
    // With n at the int maximum, one pixel in a 3 x 6 picture must still grow until it fills every
    // pixel.
    MorphoChange(p, false, true, 2147483647);
    EXPECT_EQ(test::textFromPicture(p), (std::vector<std::string>(3, "######")));
    Picture both = test::pictureFromText({"##....", "##..#.", "......"});
    MorphoChange(both, true, true, 2147483647);
    // Six literal passes (n = 5) already reach the state that no later pass changes, so they match
    // the huge count.
    EXPECT_EQ(both, test::literalMorphoChange(test::pictureFromText({"##....", "##..#.", "......"}),
                                              true, true, 5));
}

}  // namespace
}  // namespace velmora
