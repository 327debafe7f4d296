// The trash sweep: size bounds, connectivity, and the bit-plane sweep against the literal
// FillRegion passes.
#include "engine/processing/trash_sweep.h"

#include <gtest/gtest.h>

#include <random>

#include "literal_routines.h"
#include "engine/picture/convert.h"
#include "text_picture.h"

namespace velmora {
namespace {

// Tests TrashSweep, which turns regions of the swept colour whose size is at most the bound into
// the other colour: black particles turn white when black is true, and white spots turn black
// otherwise. The table cases run in 1-bit, 32-bit and 8-bit formats and must come back as 1-bit
// black-then-white pictures. Further tests flip the palette, compare random pictures against
// literalTrashSweep, and check that a pure blue 32-bit pixel is not mistaken for the working
// marker.
struct Case {
    const char* name;
    bool black;
    std::int64_t maxSize;
    std::vector<std::string> input;
    std::vector<std::string> expected;
};

// The first case shows 4-connectivity: the diagonal pair counts as two regions of 1 and goes,
// while the horizontal pair is a region of 2 and stays. In the second case the open ring has 3 + 2
// = 5 pixels and goes, while the 4 + 2 = 6 pixel shape stays. In the fourth case the corner spot
// of 1 and the bottom spot of 2 both fit under 3 and are filled.
const Case kCases[] = {
    {"particles of 1: singles and corner pairs go, a horizontal pair stays",
     true,
     1,
     {"#.....#", "......#", "..#....", "...#.##", "#......"},
     {"......#", "......#", ".......", ".....##", "......."}},
    {"particles of 5: 5 pixels go, 6 stay",
     true,
     5,
     {"........", ".###....", ".#.#....", "........", "...####.", "..##....", "........"},
     {"........", "........", "........", "........", "...####.", "..##....", "........"}},
    {"spots of 3: a hole of 3 is filled, a hole of 4 stays",
     false,
     3,
     {"..........", ".#######..", ".#...####.", ".#######..", ".#....###.", ".#######..",
      ".........."},
     {"..........", ".#######..", ".########.", ".#######..", ".#....###.", ".#######..",
      ".........."}},
    {"spots of 3 over a picture that is black but for a small background",
     false,
     3,
     {"###.", "####", "#..#"},
     {"####", "####", "####"}},
    {"particles touching the border count like any other",
     true,
     2,
     {"##...#", "......", "#....#", "#....#", "#....#"},
     {"......", "......", "#....#", "#....#", "#....#"}},
    {"size 0 removes nothing", true, 0, {"#.", ".#"}, {"#.", ".#"}},
    {"a bound above every region removes them all", true, 1000, {"##.", "#.#"}, {"...", "..."}},
};

TEST(TrashSweep, RemovesRegionsUpToTheBound) {
    for (const Case& c : kCases) {
        for (PixelFormat format :
             {PixelFormat::pf1bit, PixelFormat::pf32bit, PixelFormat::pf8bit}) {
            Picture p = test::pictureFromText(c.input, format);
            TrashSweep(p, c.black, c.maxSize);
            ASSERT_EQ(p.format(), PixelFormat::pf1bit) << c.name;
            EXPECT_EQ(p.palette(), (std::vector<Rgb>{kBlack, kWhite})) << c.name;
            EXPECT_EQ(test::textFromPicture(p), c.expected) << c.name << " " << formatName(format);
        }
    }
}

// Flipping every index and swapping the palette leaves the shown picture unchanged. The expected
// result is the same, so the sweep goes by shown colour, not by index.
TEST(TrashSweep, ReversedPaletteSweepsWhatIsShown) {
    const Case& c = kCases[2];
    Picture p = test::pictureFromText(c.input);
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            p.setIndex(x, y, 1 - p.index(x, y));
        }
    }
    p.setPalette({kWhite, kBlack});
    TrashSweep(p, c.black, c.maxSize);
    EXPECT_EQ(test::textFromPicture(p), c.expected);
}

// Seed 29 makes the 60 rounds repeat exactly from run to run.
TEST(TrashSweep, MatchesTheLiteralFillPasses) {
    std::mt19937 random(29);
    std::uniform_int_distribution<int> size(1, 160);
    std::uniform_int_distribution<int> bound(0, 12);
    // Grey pixels are neither colour: they separate regions and stay for the monochrome step.
    const Rgb grey = makeRgb(200, 10, 10);
    for (int round = 0; round < 60; ++round) {
        const int w = size(random);
        const int h = size(random) / 3 + 1;
        // Every tenth round uses a bound of a third of the picture, so large regions are removed
        // as well; other rounds use bounds of 0 to 12.
        const std::int64_t maxSize = round % 10 == 9 ? w * h / 3 : bound(random);
        const Picture binary = test::randomBinary(random, w, h, 30 + round % 5 * 10);
        const Picture colour = test::randomPicture(random, w, h, {kBlack, kWhite, grey}, {4, 4, 1});
        for (bool black : {true, false}) {
            for (const Picture* input : {&binary, &colour}) {
                Picture fast = *input;
                TrashSweep(fast, black, maxSize);
                EXPECT_EQ(fast, test::literalTrashSweep(*input, black, maxSize))
                    << w << "x" << h << " max " << maxSize << " black " << black << " "
                    << formatName(input->format());
            }
        }
    }
}

TEST(TrashSweep, PureBluePixelsAreNotTakenForTheWorkingMarker) {
    // Blue 255 with the other bytes 0 is a real colour in a 32-bit picture; the sweep must not
    // give it the swept colour as if it marked a large region. Its monochrome value is black.
    Picture p(3, 1, PixelFormat::pf32bit);
    p.setPixel32(0, 0, kWhite);
    p.setPixel32(1, 0, 0x0000FFu);
    p.setPixel32(2, 0, kWhite);
    // Both white pixels are spots of 1, within the bound of 1, so they turn black, and blue also
    // reads as black.
    TrashSweep(p, false, 1);
    EXPECT_EQ(test::textFromPicture(p), std::vector<std::string>{"###"});
    Picture q(3, 1, PixelFormat::pf32bit);
    q.setPixel32(0, 0, kWhite);
    q.setPixel32(1, 0, 0x0000FFu);
    q.setPixel32(2, 0, kWhite);
    // A bound of 0 fills nothing, so the whites must stay and the blue pixel must come out black,
    // not swept.
    TrashSweep(q, false, 0);
    EXPECT_EQ(test::textFromPicture(q), std::vector<std::string>{".#."});
}

}  // namespace
}  // namespace velmora
