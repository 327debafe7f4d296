// Edge correction: which particles count as cut by the border.
#include "engine/processing/edge_correction.h"

#include <gtest/gtest.h>

#include <random>

#include "literal_routines.h"
#include "engine/picture/convert.h"
#include "text_picture.h"

namespace velmora {
namespace {

struct Case {
    const char* name;
    std::vector<std::string> input;
    std::vector<std::string> expected;
};

// '#' is a black pixel and '.' white. Pixels join only through a shared side: diagonal contact
// with a border particle (the third case) or a ring around an island (the fourth) does not take
// the inner particle with it.
const Case kCases[] = {
    {"all black", {"####", "####", "####"}, {"....", "....", "...."}},
    {"corner pixel only, and one pixel inside the border",
     {"##.....", "#......", "....#..", "...###.", ".......", "......."},
     {".......", ".......", "....#..", "...###.", ".......", "......."}},
    {"corner contact with a border particle",
     {".......", "..##...", "....#..", "...###.", "......#", "......#"},
     {".......", "..##...", "....#..", "...###.", ".......", "......."}},
    {"ring on the border with a hole and an island",
     {"#######.", "#.....#.", "#.###.#.", "#.#.#.#.", "#.###.#.", "#.....#.", "#######."},
     {"........", "........", "..###...", "..#.#...", "..###...", "........", "........"}},
    {"particle reaching the right edge only",
     {"........", ".....###", ".......#", "..#....#", "..#.####", "........"},
     {"........", "........", "........", "..#.....", "..#.....", "........"}},
    {"particle reaching the bottom edge only",
     {"......", ".#....", "...#..", "...#..", "..##.."},
     {"......", ".#....", "......", "......", "......"}},
    {"one column", {"#", ".", "#", "#"}, {".", ".", ".", "."}},
};

// Every case runs in all three formats, and the format must come back unchanged.
TEST(IncompleteClean, RemovesExactlyTheParticlesOnTheBorder) {
    for (const Case& c : kCases) {
        for (PixelFormat format :
             {PixelFormat::pf1bit, PixelFormat::pf32bit, PixelFormat::pf8bit}) {
            Picture p = test::pictureFromText(c.input, format);
            IncompleteClean(p);
            EXPECT_EQ(p.format(), format) << c.name;
            EXPECT_EQ(test::textFromPicture(p), c.expected) << c.name << " " << formatName(format);
        }
    }
}

// Flipping each index and swapping the palette keeps the same look with the indices reversed; the
// clean must go by colour and keep the swapped palette.
TEST(IncompleteClean, KeepsAReversedPalette) {
    Picture p = test::pictureFromText(kCases[3].input);
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            p.setIndex(x, y, 1 - p.index(x, y));
        }
    }
    p.setPalette({kWhite, kBlack});
    IncompleteClean(p);
    EXPECT_EQ(p.palette(), (std::vector<Rgb>{kWhite, kBlack}));
    EXPECT_EQ(test::textFromPicture(p), kCases[3].expected);
}

TEST(IncompleteClean, WhitensWholeNonWhiteRegionsOfColourPictures) {
    // Grey pixels join a border particle's region without being seeds themselves.
    Picture p(5, 3, PixelFormat::pf32bit);
    // The grey region at (3,0), (3,1), (2,1), (2,2) and (1,2) touches both the top and the bottom
    // edge, yet stays.
    const Rgb g = makeRgb(90, 90, 90);
    const Rgb rows[3][5] = {{kBlack, g, kWhite, g, kWhite},
                            {kWhite, kWhite, g, g, kWhite},
                            {kWhite, g, g, kWhite, kWhite}};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            p.setPixel32(x, y, rows[y][x]);
        }
    }
    IncompleteClean(p);
    // Only the black corner and its grey neighbour go; the other grey region has no black seed.
    EXPECT_EQ(p.pixel32(0, 0), kWhite);
    EXPECT_EQ(p.pixel32(1, 0), kWhite);
    EXPECT_EQ(p.pixel32(3, 0), g);
    EXPECT_EQ(p.pixel32(2, 2), g);
}

// Sixty random pictures from 1 x 1 up to 150 x 51, each compared with the literal fill from every
// border pixel.
TEST(IncompleteClean, MatchesTheFillFromEveryBorderPixel) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> size(1, 150);
    const Rgb grey = makeRgb(100, 120, 140);
    for (int round = 0; round < 60; ++round) {
        const int w = size(random);
        const int h = size(random) / 3 + 1;
        // The last argument cycles through 20, 30, 40, 50 and 60 across the rounds.
        const Picture binary = test::randomBinary(random, w, h, 20 + round % 5 * 10);
        Picture fast = binary;
        IncompleteClean(fast);
        // The literal routine works on 32-bit pixels, so the one-bit picture goes through a 32-bit
        // copy and back.
        EXPECT_EQ(fast, toPf1bit(test::literalIncompleteClean(toPf32bit(binary))))
            << w << "x" << h << " round " << round;

        // Black, white and grey drawn in the ratio 3 : 5 : 2, so grey regions meet black
        // particles.
        const Picture colour = test::randomPicture(random, w, h, {kBlack, kWhite, grey}, {3, 5, 2});
        Picture general = colour;
        IncompleteClean(general);
        EXPECT_EQ(general, test::literalIncompleteClean(colour)) << w << "x" << h;
    }
}

}  // namespace
}  // namespace velmora
