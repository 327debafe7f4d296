// Brightness and contrast: the value rules and how they reach pf8bit and pf32bit pixels.
#include "engine/processing/brightness_contrast.h"

#include <gtest/gtest.h>

#include "text_picture.h"

namespace velmora {
namespace {

struct ValueCase {
    int mode;
    int d;
    int v;
    int expected;
};

const ValueCase kValueCases[] = {
    // Offset 0 changes nothing in either mode.
    {kBrightnessMode, 0, 0, 0},
    {kBrightnessMode, 0, 127, 127},
    {kBrightnessMode, 0, 255, 255},
    {kContrastMode, 0, 0, 0},
    {kContrastMode, 0, 128, 128},
    {kContrastMode, 0, 255, 255},
    // Brightness clamps at both ends.
    {kBrightnessMode, 128, 0, 128},
    {kBrightnessMode, 128, 127, 255},
    {kBrightnessMode, 128, 200, 255},
    {kBrightnessMode, -127, 100, 0},
    {kBrightnessMode, -127, 200, 73},
    // Contrast up: the halves move apart.
    {kContrastMode, 50, 30, 0},
    {kContrastMode, 50, 100, 50},
    {kContrastMode, 50, 127, 77},
    {kContrastMode, 50, 128, 178},
    {kContrastMode, 50, 220, 255},
    // Contrast down: the halves move towards the middle and stop at 127.
    {kContrastMode, -50, 50, 100},
    {kContrastMode, -50, 100, 127},
    {kContrastMode, -50, 128, 127},
    {kContrastMode, -50, 200, 150},
    {kContrastMode, -127, 0, 127},
    {kContrastMode, -127, 255, 128},
};

TEST(ChangeImageState, EightBitValuesFollowTheRules) {
    for (const ValueCase& c : kValueCases) {
        Picture p(3, 1, PixelFormat::pf8bit);
        p.setIndex(1, 0, c.v);
        const std::vector<Rgb> palette = p.palette();
        // The channel flags do not matter for 8-bit pictures.
        ChangeImageState(p, false, false, false, c.d, c.mode);
        EXPECT_EQ(p.index(1, 0), c.expected) << "mode " << c.mode << " d " << c.d << " v " << c.v;
        EXPECT_EQ(p.palette(), palette);
    }
}

TEST(ChangeImageState, ThirtyTwoBitAdjustsEveryChosenChannel) {
    for (const ValueCase& c : kValueCases) {
        Picture p(1, 1, PixelFormat::pf32bit);
        p.setPixel32(0, 0, 0xAB000000u | makeRgb(c.v, c.v, c.v));
        ChangeImageState(p, true, true, true, c.d, c.mode);
        EXPECT_EQ(p.pixel32(0, 0), makeRgb(c.expected, c.expected, c.expected))
            << "mode " << c.mode << " d " << c.d << " v " << c.v;
    }
}

TEST(ChangeImageState, OnlyTheCheckedChannelsChange) {
    struct Case {
        bool red, green, blue;
        Rgb expected;
    } cases[] = {
        {true, false, false, makeRgb(110, 20, 30)},
        {false, true, false, makeRgb(10, 120, 30)},
        {false, false, true, makeRgb(10, 20, 130)},
        {false, false, false, makeRgb(10, 20, 30)},
    };
    for (const Case& c : cases) {
        Picture p(2, 1, PixelFormat::pf32bit);
        p.setPixel32(0, 0, 0x7F000000u | makeRgb(10, 20, 30));
        p.setPixel32(1, 0, makeRgb(10, 20, 30));
        ChangeImageState(p, c.red, c.green, c.blue, 100, kBrightnessMode);
        // The reserved byte is written as 0 even where no channel changes.
        EXPECT_EQ(p.pixel32(0, 0), c.expected);
        EXPECT_EQ(p.pixel32(1, 0), c.expected);
    }
}

TEST(ChangeImageState, BinaryPicturesAndUnknownModesAreLeftAlone) {
    Picture mono = test::pictureFromText({"#.#", ".#."});
    const Picture before = mono;
    ChangeImageState(mono, true, true, true, 100, kBrightnessMode);
    EXPECT_EQ(mono, before);

    Picture grey(2, 1, PixelFormat::pf8bit);
    grey.setIndex(0, 0, 40);
    const Picture greyBefore = grey;
    ChangeImageState(grey, true, true, true, 100, 3);
    EXPECT_EQ(grey, greyBefore);
}

TEST(ChangeImageState, OffsetsFromFilesDoNotOverflow) {
    EXPECT_EQ(BrightnessValue(200, 2147483647), 255);
    EXPECT_EQ(BrightnessValue(200, -2147483647 - 1), 0);
    EXPECT_EQ(ContrastValue(100, -2147483647 - 1), 127);
    EXPECT_EQ(ContrastValue(200, -2147483647 - 1), 127);
    EXPECT_EQ(ContrastValue(100, 2147483647), 0);
}

}  // namespace
}  // namespace velmora
