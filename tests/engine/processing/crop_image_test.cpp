// Cropping: the rectangle between two corners in any order, empty crops, and rectangles reaching
// outside the picture.
#include "engine/processing/crop_image.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/core/memory_budget.h"
#include "text_picture.h"

namespace velmora {
namespace {

// The three formats every crop test runs through, so each rule is checked on one-bit, 8-bit
// indexed and 32-bit pixels.
const PixelFormat kFormats[] = {PixelFormat::pf1bit, PixelFormat::pf8bit, PixelFormat::pf32bit};

// Neighbouring pixels differ, and the indexed formats carry a palette of their own, so a shifted
// copy or a lost palette shows.
Picture patterned(PixelFormat format, int width, int height) {
    Picture p(width, height, format);
    // Only the 8-bit picture gets a palette of its own, with entry i equal to (255 − i, i, i / 2),
    // so a crop that dropped or rebuilt the palette would no longer compare equal.
    if (format == PixelFormat::pf8bit) {
        std::vector<Rgb> palette;
        for (int i = 0; i < 256; ++i) {
            palette.push_back(makeRgb(255 - i, i, i / 2));
        }
        p.setPalette(palette);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            switch (format) {
                case PixelFormat::pf1bit:
                    // Index 0 only where x² + 3y is a multiple of 5, for example (0,0), (1,3) and
                    // (2,2), so a one-pixel shift of the crop changes many pixels.
                    p.setIndex(x, y, (x * x + 3 * y) % 5 == 0 ? 0 : 1);
                    break;
                case PixelFormat::pf8bit:
                    // Horizontal neighbours differ by 3 and vertical ones by 5, so a shifted copy
                    // shows in either direction.
                    p.setIndex(x, y, (x * 3 + y * 5) % 256);
                    break;
                case PixelFormat::pf32bit:
                    // Red is the column and green the row, which stay below 256 for the sizes used
                    // here, so each pixel is told apart from its neighbours.
                    p.setPixel32(x, y, makeRgb(x, y, (x * 7 + y) & 255));
                    break;
            }
        }
    }
    return p;
}

TEST(CropImage, TakesTheRectangleBetweenTheCornersWhicheverCornerComesFirst) {
    struct Corners {
        int sx, x, sy, y;
    };
    // The corners (10,20) and (50,40) given in all four orders; each must give the same 40 x 20
    // picture, so the larger coordinate is exclusive: columns 10 to 49 and rows 20 to 39.
    const Corners orders[] = {
        {50, 10, 40, 20}, {10, 50, 20, 40}, {50, 10, 20, 40}, {10, 50, 40, 20}};
    for (const PixelFormat format : kFormats) {
        const Picture source = patterned(format, 60, 50);
        // Columns 10 to 49 and rows 20 to 39, built pixel by pixel (row padding stays 0).
        Picture expected(40, 20, format);
        expected.setPalette(source.palette());
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 40; ++x) {
                if (format == PixelFormat::pf32bit) {
                    expected.setPixel32(x, y, source.pixel32(x + 10, y + 20));
                } else {
                    expected.setIndex(x, y, source.index(x + 10, y + 20));
                }
            }
        }
        for (const Corners& c : orders) {
            Picture picture = source;
            // The arguments are both x coordinates first, then both y coordinates.
            CropImage(picture, c.sx, c.x, c.sy, c.y);
            EXPECT_EQ(picture, expected)
                << formatName(format) << " " << c.sx << "," << c.sy << " -> " << c.x << "," << c.y;
        }
    }
}

TEST(CropImage, SharedRowOrColumnGivesAnEmptyPictureOfTheSameFormat) {
    // A zero-width rectangle, a zero-height one, and one that is a single point.
    const int corners[][4] = {{10, 10, 5, 20}, {5, 20, 10, 10}, {7, 7, 7, 7}};
    for (const PixelFormat format : kFormats) {
        for (const auto& c : corners) {
            Picture picture = patterned(format, 30, 30);
            CropImage(picture, c[0], c[1], c[2], c[3]);
            EXPECT_TRUE(picture.isEmpty());
            // Even the empty result keeps the source's pixel format.
            EXPECT_EQ(picture.format(), format);
        }
    }
}

TEST(CropImage, PixelsOutsideThePictureAreBackground) {
    const std::vector<std::string> rows = {"#.#.", "####", ".#.."};
    // A one-bit palette the other way round: white is index 0 there.
    Picture reversed = test::pictureFromText(rows);
    for (int y = 0; y < reversed.height(); ++y) {
        for (int x = 0; x < reversed.width(); ++x) {
            reversed.setIndex(x, y, 1 - reversed.index(x, y));
        }
    }
    reversed.setPalette({kWhite, kBlack});
    const std::vector<Picture> sources = {test::pictureFromText(rows), reversed,
                                          test::pictureFromText(rows, PixelFormat::pf8bit),
                                          test::pictureFromText(rows, PixelFormat::pf32bit)};
    for (const Picture& source : sources) {
        SCOPED_TRACE(formatName(source.format()));
        Picture around = source;
        // From (-2,-1) to (6,5) gives 8 x 6; the 4 x 3 source lands at offset (2,1) and every
        // other pixel is white.
        CropImage(around, -2, 6, -1, 5);
        EXPECT_EQ(test::textFromPicture(around), (std::vector<std::string>{
                                                     "........",
                                                     "..#.#...",
                                                     "..####..",
                                                     "...#....",
                                                     "........",
                                                     "........",
                                                 }));
        EXPECT_EQ(around.palette(), source.palette());
        Picture away = source;
        // A rectangle wholly outside the picture gives 3 x 2 of background only.
        CropImage(away, 100, 103, -50, -48);
        EXPECT_EQ(test::textFromPicture(away), (std::vector<std::string>{"...", "..."}));
    }
}

// With no white in the palette, outside pixels take index 1, since (200,180,190) is lighter than
// both other entries.
TEST(CropImage, PaletteWithoutWhiteTakesItsBrightestEntry) {
    Picture picture(2, 2, PixelFormat::pf8bit);
    picture.setPalette({makeRgb(10, 10, 10), makeRgb(200, 180, 190), makeRgb(90, 90, 90)});
    // Widening 2 x 2 to 3 x 1 puts column 2 outside the source.
    CropImage(picture, 0, 3, 0, 1);
    ASSERT_EQ(picture.width(), 3);
    EXPECT_EQ(picture.index(0, 0), 0);  // a source pixel
    EXPECT_EQ(picture.index(2, 0), 1);  // outside
}

TEST(CropImage, RectangleLargerThanAnyPictureIsRefused) {
    const Picture original = patterned(PixelFormat::pf1bit, 5, 5);
    const int corners[][4] = {
        {INT_MIN, INT_MAX, 0, 1}, {0, 1, INT_MAX, INT_MIN}, {-1, Picture::kMaxSide, 0, 1}};
    for (const auto& c : corners) {
        Picture picture = original;
        EXPECT_THROW(CropImage(picture, c[0], c[1], c[2], c[3]), Error);
        EXPECT_EQ(picture, original);
    }
}

TEST(CropImage, ARectanglePastTheMemoryBudgetIsRefusedAndThePictureKept) {
    const Picture original = patterned(PixelFormat::pf32bit, 5, 5);
    // 2048 x 1024 x 4 bytes is exactly 8 MiB, so the first crop just fits.
    setMemoryBudget(std::uint64_t{8} << 20);
    {
        Picture fits = original;
        CropImage(fits, 0, 2048, 0, 1024);  // 8 MiB of 32-bit pixels, with nothing else held
        EXPECT_EQ(fits.height(), 1024);
    }
    Picture picture = original;
    try {
        // One more row makes 8,396,800 bytes, just over 8 MiB; the message rounds the need up to 9
        // MB and gives the 8 MB allotted.
        CropImage(picture, 0, 2048, 0, 1025);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Кадрирование: изображение 2048 x 1025: нужно 9 МБ памяти, а программе "
                  "отведено 8 МБ.");
    }
    // Sets the budget back to 0 so the 8 MiB limit does not carry into other tests.
    setMemoryBudget(0);
    EXPECT_EQ(picture, original);
}

}  // namespace
}  // namespace velmora
