// The negative in the three pixel formats.
#include "engine/processing/negative.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/picture/convert.h"
#include "engine/processing/binarization.h"
#include "text_picture.h"

namespace velmora {
namespace {

TEST(Negativate, ThirtyTwoBitComplementsEachChannel) {
    Picture p(2, 1, PixelFormat::pf32bit);
    p.setPixel32(0, 0, 0x5A000000u | makeRgb(30, 20, 10));
    p.setPixel32(1, 0, kWhite);
    Negativate(p);
    EXPECT_EQ(p.pixel32(0, 0), makeRgb(225, 235, 245));
    EXPECT_EQ(p.pixel32(1, 0), kBlack);
    Negativate(p);
    // Twice gives the picture back, with the reserved byte 0.
    EXPECT_EQ(p.pixel32(0, 0), makeRgb(30, 20, 10));
    EXPECT_EQ(p.pixel32(1, 0), kWhite);
}

TEST(Negativate, BinaryPictureSwapsParticlesAndBackground) {
    const std::vector<std::string> rows = {"##....#..", ".#.####.#", "........#"};
    const std::vector<std::string> swapped = {"..####.##", "#.#....#.", "########."};
    Picture p = test::pictureFromText(rows);
    Negativate(p);
    ASSERT_EQ(p.format(), PixelFormat::pf1bit);
    EXPECT_EQ(p.palette(), (std::vector<Rgb>{kBlack, kWhite}));
    EXPECT_EQ(test::textFromPicture(p), swapped);
    // Padding bits stay clear, so twice is the very same picture.
    Negativate(p);
    EXPECT_EQ(p, test::pictureFromText(rows));

    // A reversed palette: what is shown still swaps.
    Picture reversed = test::pictureFromText(rows);
    reversed.setPalette({kWhite, kBlack});
    const std::vector<std::string> shown = test::textFromPicture(reversed);
    Negativate(reversed);
    std::vector<std::string> expected = shown;
    for (std::string& row : expected) {
        for (char& c : row) {
            c = c == '#' ? '.' : '#';
        }
    }
    EXPECT_EQ(test::textFromPicture(reversed), expected);
}

TEST(Negativate, EightBitShowsTheComplementWithoutLosingLevels) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(0, 255);
    // A grey ramp picture and one with a short random palette (values past it read as black).
    Picture grey(23, 4, PixelFormat::pf8bit);
    Picture coloured(23, 4, PixelFormat::pf8bit);
    std::vector<Rgb> palette(100);
    for (Rgb& c : palette) {
        c = makeRgb(byte(random), byte(random), byte(random));
    }
    coloured.setPalette(palette);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 23; ++x) {
            grey.setIndex(x, y, byte(random));
            coloured.setIndex(x, y, byte(random));
        }
    }
    for (const Picture* input : {&grey, &coloured}) {
        Picture p = *input;
        Negativate(p);
        ASSERT_EQ(p.format(), PixelFormat::pf8bit);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 23; ++x) {
                EXPECT_EQ(p.pixel(x, y) & 0xFFFFFF, ~input->pixel(x, y) & 0xFFFFFF);
                EXPECT_EQ(p.index(x, y), 255 - input->index(x, y));
            }
        }
    }
    // The grey picture keeps its ramp, so its values stay grey levels: binarizing the negative
    // selects the mirrored window.
    Picture negative = grey;
    Negativate(negative);
    EXPECT_EQ(negative.palette(), Picture(1, 1, PixelFormat::pf8bit).palette());
    Picture direct = grey;
    Binarization(direct, 155, 255);
    Binarization(negative, 0, 100);
    EXPECT_EQ(negative, direct);
}

}  // namespace
}  // namespace velmora
