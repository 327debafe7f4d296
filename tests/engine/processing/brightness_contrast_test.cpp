// Brightness and contrast: the value rules and how they reach pf8bit and pf32bit pixels.
#include "engine/processing/brightness_contrast.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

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

// The rules applied byte by byte, as the routine is specified.
Picture literalChangeImageState(const Picture& input, bool red, bool green, bool blue, int d,
                                int mode) {
    Picture out = input;
    auto value = [&](int v) {
        if (mode == kBrightnessMode) {
            return BrightnessValue(v, d);
        }
        return mode == kContrastMode ? ContrastValue(v, d) : v;
    };
    for (int y = 0; y < input.height(); ++y) {
        for (int x = 0; x < input.width(); ++x) {
            if (input.format() == PixelFormat::pf8bit) {
                out.setIndex(x, y, value(input.index(x, y)));
            } else if (input.format() == PixelFormat::pf32bit) {
                const Rgb c = input.pixel32(x, y);
                out.setPixel32(x, y,
                               makeRgb(red ? value(redOf(c)) : redOf(c),
                                       green ? value(greenOf(c)) : greenOf(c),
                                       blue ? value(blueOf(c)) : blueOf(c)));
            }
        }
    }
    return out;
}

// Every byte value in every channel, shifted per row so that each lane meets each value, with
// noise in the reserved bytes and in the padding of the 8-bit rows (which must pass unchanged).
Picture everyValue(PixelFormat format, int width) {
    Picture p(width, 3, format);
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < width; ++x) {
            const int v = (x + 85 * y) & 255;
            if (format == PixelFormat::pf8bit) {
                p.setIndex(x, y, v);
            } else {
                p.setPixel32(x, y, 0x5A000000u | makeRgb(v, (v + 1) & 255, (v + 2) & 255));
            }
        }
        for (std::size_t i =
                 static_cast<std::size_t>(width) * (format == PixelFormat::pf8bit ? 1 : 4);
             i < p.stride(); ++i) {
            p.scanLine(y)[i] = 0xC3;
        }
    }
    return p;
}

TEST(ChangeImageState, EveryValueAndOffsetMatchesTheRules) {
    std::vector<int> offsets = {INT_MIN, -100000, -256, 256, 100000, INT_MAX};
    for (int d = -255; d <= 255; ++d) {
        offsets.push_back(d);
    }
    struct Channels {
        bool red, green, blue;
    };
    const Channels channels[] = {{true, true, true}, {true, false, false}, {false, true, true}};
    // 263 pixels: whole vectors and a tail in every row.
    const Picture wide = everyValue(PixelFormat::pf32bit, 263);
    const Picture narrow = everyValue(PixelFormat::pf8bit, 263);
    for (const int mode : {kBrightnessMode, kContrastMode, 0}) {
        for (const int d : offsets) {
            for (const Channels& c : channels) {
                for (const Picture* input : {&wide, &narrow}) {
                    Picture p = *input;
                    ChangeImageState(p, c.red, c.green, c.blue, d, mode);
                    ASSERT_EQ(p, literalChangeImageState(*input, c.red, c.green, c.blue, d, mode))
                        << "mode " << mode << " d " << d << " " << formatName(input->format())
                        << " channels " << c.red << c.green << c.blue;
                }
            }
        }
    }
}

// The preview path: from a backup into a picture that already holds an older preview, or one of
// another size, gives exactly what a copy adjusted in place gives.
TEST(ChangeImageState, FromABackupEqualsAdjustingACopy) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    // 1024 x 1024 x 4 bytes is large enough for the rows to be split over the cores.
    for (const int side : {1024, 37}) {
        for (const PixelFormat format : {PixelFormat::pf32bit, PixelFormat::pf8bit}) {
            Picture backup(side, side, format);
            for (std::size_t i = 0; i < backup.byteCount(); ++i) {
                backup.bits()[i] = static_cast<std::uint8_t>(byte(random));
            }
            Picture stale(side, side, format);  // same size: its memory is reused
            stale.fillBytes(0xEE);
            Picture other(5, 3, PixelFormat::pf1bit);  // another size and format
            for (const auto& [d, mode] :
                 {std::pair{40, kBrightnessMode}, std::pair{-90, kContrastMode}}) {
                Picture expected = backup;
                ChangeImageState(expected, true, false, true, d, mode);
                for (Picture* result : {&stale, &other}) {
                    ChangeImageState(backup, *result, true, false, true, d, mode);
                    ASSERT_EQ(*result, expected) << side << " " << formatName(format) << " d " << d;
                }
                const std::uint8_t* memory = stale.bits();
                ChangeImageState(backup, stale, true, true, true, d, mode);
                EXPECT_EQ(stale.bits(), memory);
            }
        }
    }
}

// The whole step equals its six one-channel calls in the order a replay makes them (brightness of
// red, blue, green, then contrast of each), with the clamping between them, from a backup into a
// stale picture as the dialog previews it. A grey picture takes the offsets once, not three times.
TEST(ApplyImageState, EqualsTheSixCallsOfAReplay) {
    struct Case {
        ImageStateOffsets offsets;
        const char* name;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, "none"},
        {{-96, -96, -96, 24, 24, 24}, "darker, then more contrast"},
        {{128, 128, 128, -127, -127, -127}, "both to their ends"},
        {{50, 0, -20, 0, 0, 0}, "brightness only, per channel"},
        {{0, 0, 0, -50, 10, 0}, "contrast only, per channel"},
        {{30, -127, 5, -40, 128, 77}, "every channel its own"},
        {{2000000000, 0, -2000000000, INT_MIN, INT_MAX, 0}, "offsets from a file"},
    };
    for (const PixelFormat format : {PixelFormat::pf32bit, PixelFormat::pf8bit}) {
        std::mt19937 random(3);
        std::uniform_int_distribution<int> byte(0, 255);
        Picture backup(67, 5, format);  // rows long enough for the vector paths and their tails
        for (std::size_t i = 0; i < backup.byteCount(); ++i) {
            backup.bits()[i] = static_cast<std::uint8_t>(byte(random));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(formatName(format)) + ": " + c.name);
            ImageStateOffsets offsets = c.offsets;
            Picture expected = backup;
            if (format == PixelFormat::pf8bit) {
                offsets.ID1Blue = offsets.ID1Green = offsets.ID1Red;
                offsets.ID2Blue = offsets.ID2Green = offsets.ID2Red;
                ChangeImageState(expected, false, false, false, offsets.ID1Red, kBrightnessMode);
                ChangeImageState(expected, false, false, false, offsets.ID2Red, kContrastMode);
            } else {
                ChangeImageState(expected, true, false, false, offsets.ID1Red, kBrightnessMode);
                ChangeImageState(expected, false, false, true, offsets.ID1Blue, kBrightnessMode);
                ChangeImageState(expected, false, true, false, offsets.ID1Green, kBrightnessMode);
                ChangeImageState(expected, true, false, false, offsets.ID2Red, kContrastMode);
                ChangeImageState(expected, false, false, true, offsets.ID2Blue, kContrastMode);
                ChangeImageState(expected, false, true, false, offsets.ID2Green, kContrastMode);
            }
            Picture stale(67, 5, format);
            stale.fillBytes(0xEE);
            ApplyImageState(backup, stale, offsets);
            EXPECT_EQ(stale, expected);
            Picture inPlace = backup;
            ApplyImageState(inPlace, inPlace, offsets);
            EXPECT_EQ(inPlace, expected);
        }
    }
}

}  // namespace
}  // namespace velmora
