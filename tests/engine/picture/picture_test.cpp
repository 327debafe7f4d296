// Picture layout, pixel access and the format conversions.
#include "engine/picture/picture.h"

#include <gtest/gtest.h>

#include "engine/core/error.h"
#include "engine/picture/convert.h"
#include "text_picture.h"

namespace velmora {
namespace {

// Each row is rounded up to a whole multiple of four bytes: 33 one-bit pixels need 5 bytes and get
// 8, five 8-bit pixels get 8, and three 32-bit pixels take exactly 12.
TEST(Picture, RowsArePaddedToFourBytes) {
    struct Case {
        int width;
        PixelFormat format;
        std::size_t stride;
    } cases[] = {
        {1, PixelFormat::pf1bit, 4},  {32, PixelFormat::pf1bit, 4}, {33, PixelFormat::pf1bit, 8},
        {1, PixelFormat::pf8bit, 4},  {5, PixelFormat::pf8bit, 8},  {3, PixelFormat::pf32bit, 12},
    };
    for (const auto& c : cases) {
        Picture p(c.width, 2, c.format);
        EXPECT_EQ(p.stride(), c.stride) << c.width << " " << formatName(c.format);
        // byteCount covers the padded rows, so it is the stride times the height of 2.
        EXPECT_EQ(p.byteCount(), c.stride * 2);
    }
}

TEST(Picture, CopiesAreIndependent) {
    Picture a(4, 4, PixelFormat::pf32bit);
    Picture b = a;
    b.setPixel32(1, 1, 0x123456);
    // A new 32-bit picture reads 0 everywhere, so the original still shows 0 after the copy
    // changes.
    EXPECT_EQ(a.pixel32(1, 1), 0u);
    EXPECT_NE(a, b);
}

TEST(Picture, RefusesImpossibleSizes) {
    EXPECT_THROW(Picture(-1, 5, PixelFormat::pf8bit), Error);
    EXPECT_THROW(Picture(5, Picture::kMaxSide + 1, PixelFormat::pf8bit), Error);
    // Zero width is allowed and gives an empty picture, not an error.
    EXPECT_TRUE(Picture(0, 7, PixelFormat::pf32bit).isEmpty());
}

TEST(Convert, OneBitRoundTripThroughThirtyTwoBits) {
    const std::vector<std::string> rows = {"#..#.", ".##..", "....#"};
    const Picture mono = test::pictureFromText(rows);
    const Picture wide = toPf32bit(mono);
    // In the text form '#' is black and '.' is white.
    EXPECT_EQ(wide.pixel32(0, 0), kBlack);
    EXPECT_EQ(wide.pixel32(1, 0), kWhite);
    EXPECT_EQ(toPf1bit(wide), mono);
}

TEST(Convert, MonochromeThresholdsTheGreyLevel) {
    Picture p(4, 1, PixelFormat::pf32bit);
    p.setPixel32(0, 0, makeRgb(127, 127, 127));
    p.setPixel32(1, 0, makeRgb(128, 128, 128));
    p.setPixel32(2, 0, makeRgb(255, 0, 128));  // grey (128 + 0 + 255) div 3 = 127
    p.setPixel32(3, 0, makeRgb(255, 255, 0));  // grey 170
    // A grey level of 127 or less turns black and 128 or more turns white, so the first and third
    // pixels come out '#'.
    EXPECT_EQ(test::textFromPicture(toPf1bit(p)), std::vector<std::string>{"#.#."});
}

TEST(Convert, HalftoneIsAColourCubeAndMatchesNearest) {
    const auto& palette = halftonePalette();
    ASSERT_EQ(palette.size(), 256u);
    // Colour, not a grey ramp.
    EXPECT_EQ(palette[5], makeRgb(0, 0, 255));
    EXPECT_EQ(palette[180], makeRgb(255, 0, 0));
    // Every grey and a spread of colours, checked against a brute-force search.
    Picture p(256 + 512, 1, PixelFormat::pf32bit);
    for (int x = 0; x < 256; ++x) {
        p.setPixel32(x, 0, makeRgb(x, x, x));
    }
    unsigned seed = 12345;
    for (int x = 256; x < p.width(); ++x) {
        // The fixed seed keeps the colours the same on every run; the shift drops the weakest low
        // bits and the mask clears the reserved byte.
        seed = seed * 1103515245u + 12345u;
        p.setPixel32(x, 0, (seed >> 4) & 0xFFFFFF);
    }
    const Picture q = toPf8bitHalftone(p);
    for (int x = 0; x < p.width(); ++x) {
        // Brute force over the palette.
        const Rgb c = p.pixel32(x, 0);
        int best = 0;
        // -1 marks that there is no candidate yet; the strict comparison keeps the lowest index
        // among equal distances, so the conversion must break ties the same way.
        long bestD = -1;
        for (int i = 0; i < 256; ++i) {
            const long dr = redOf(palette[i]) - redOf(c), dg = greenOf(palette[i]) - greenOf(c),
                       db = blueOf(palette[i]) - blueOf(c);
            // The squared distance is enough to compare, so no square root is taken.
            const long d = dr * dr + dg * dg + db * db;
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = i;
            }
        }
        EXPECT_EQ(q.index(x, 0), best) << x;
    }
}

}  // namespace
}  // namespace velmora
