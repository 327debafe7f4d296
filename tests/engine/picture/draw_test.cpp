// The drawing surface: lines, pens, inverting, ellipses, the crop frame and the flood fill.
#include "engine/picture/draw.h"

#include <gtest/gtest.h>

#include <set>

#include "text_picture.h"

namespace {

using velmora::DrawPen;
using velmora::PenMode;
using velmora::Picture;
using velmora::PixelFormat;
using velmora::test::pictureFromText;
using velmora::test::textFromPicture;
using Rows = std::vector<std::string>;

Rows blank(int width, int height) {
    return Rows(height, std::string(width, '.'));
}

TEST(Draw, OnePixelLineIsTheBresenhamSetInEveryFormat) {
    const Rows expected = {
        "#.......", ".##.....", "...##...", ".....##.", ".......#",
    };
    for (PixelFormat format : {PixelFormat::pf1bit, PixelFormat::pf8bit, PixelFormat::pf32bit}) {
        Picture picture = pictureFromText(blank(8, 5), format);
        velmora::drawLine(picture, 0, 0, 7, 4, DrawPen{});
        EXPECT_EQ(textFromPicture(picture), expected) << velmora::formatName(format);
        // Drawn from the other end it covers the same pixels.
        Picture reversed = pictureFromText(blank(8, 5), format);
        velmora::drawLine(reversed, 7, 4, 0, 0, DrawPen{});
        EXPECT_EQ(textFromPicture(reversed), expected) << velmora::formatName(format);
    }
    // Steep and single-point lines, ends included.
    EXPECT_EQ(velmora::linePixels(1, 1, 1, 1), (std::vector<velmora::PixelPoint>{{1, 1}}));
    EXPECT_EQ(velmora::linePixels(0, 3, 1, 0),
              (std::vector<velmora::PixelPoint>{{0, 3}, {0, 2}, {1, 1}, {1, 0}}));
}

TEST(Draw, WidePensAreRoundAndClipAtTheEdges) {
    const std::vector<std::pair<int, Rows>> cases = {
        {2, {"##....", "##....", "......", "......", "......"}},
        {3, {"###...", "###...", "###...", "......", "......"}},
        {5, {".###..", "#####.", "#####.", "#####.", ".###.."}},
    };
    for (const auto& [width, expected] : cases) {
        Picture picture = pictureFromText(blank(6, 5));
        const int c = (width - 1) / 2;  // the centre that puts the disc's corner at (0, 0)
        velmora::drawLine(picture, c, c, c, c, DrawPen{velmora::kBlack, width});
        EXPECT_EQ(textFromPicture(picture), expected) << "width " << width;
    }
    // A stroke reaching past the picture draws only what lies inside, and an empty picture is fine.
    Picture picture = pictureFromText(blank(3, 3));
    velmora::drawLine(picture, -5, 1, 100, 1, DrawPen{velmora::kBlack, 1});
    EXPECT_EQ(textFromPicture(picture), (Rows{"...", "###", "..."}));
    Picture empty;
    velmora::drawLine(empty, 0, 0, 3, 3, DrawPen{});
    EXPECT_TRUE(empty.isEmpty());
}

TEST(Draw, InvertingTwiceRestoresAndOverlapsChangeOnce) {
    Picture colour = pictureFromText({"#..#", ".#..", "..#.", "...."}, PixelFormat::pf32bit);
    colour.setPixel32(3, 3, velmora::makeRgb(10, 200, 30));
    for (PixelFormat format : {PixelFormat::pf1bit, PixelFormat::pf32bit}) {
        const Picture original = format == PixelFormat::pf32bit
                                     ? colour
                                     : pictureFromText({"#..#", ".#..", "..#.", "...."}, format);
        Picture picture = original;
        // A wide pen covers most pixels several times along the way; each still flips once.
        const DrawPen pen{velmora::kBlack, 3, PenMode::Invert};
        velmora::drawLine(picture, 0, 0, 3, 3, pen);
        if (format == PixelFormat::pf1bit) {
            EXPECT_EQ(textFromPicture(picture), (Rows{".###", "#.##", "##.#", ".###"}));
        } else {
            EXPECT_EQ(picture.pixel32(3, 3), velmora::makeRgb(245, 55, 225));
        }
        velmora::drawLine(picture, 0, 0, 3, 3, pen);
        EXPECT_EQ(picture, original) << velmora::formatName(format);
    }
    // On a grey palette the inverse is the entry nearest to the complement.
    Picture grey(2, 1, PixelFormat::pf8bit);
    grey.setIndex(0, 0, 10);
    grey.setIndex(1, 0, 200);
    velmora::drawLine(grey, 0, 0, 1, 0, DrawPen{velmora::kBlack, 1, PenMode::Invert});
    EXPECT_EQ(grey.index(0, 0), 245);
    EXPECT_EQ(grey.index(1, 0), 55);
}

TEST(Draw, CopyModeTakesTheNearestPaletteEntry) {
    Picture binary = pictureFromText({"...."});
    velmora::drawLine(binary, 0, 0, 1, 0, DrawPen{velmora::makeRgb(200, 40, 40)});  // dark red
    velmora::drawLine(binary, 2, 0, 3, 0, DrawPen{velmora::makeRgb(250, 250, 200)});
    EXPECT_EQ(textFromPicture(binary), (Rows{"##.."}));
    EXPECT_EQ(binary.index(3, 0), 1);

    Picture grey(1, 1, PixelFormat::pf8bit);
    velmora::drawLine(grey, 0, 0, 0, 0, DrawPen{velmora::makeRgb(100, 100, 100)});
    EXPECT_EQ(grey.index(0, 0), 100);
    EXPECT_EQ(velmora::rgbOfWindowsColor(0x0000FF), velmora::makeRgb(255, 0, 0));
}

TEST(Draw, EllipseIsAClosedSymmetricOutlineInsideItsRectangle) {
    Picture picture = pictureFromText(blank(9, 7));
    velmora::drawEllipse(picture, 8, 6, 0, 0, DrawPen{});
    EXPECT_EQ(textFromPicture(picture), (Rows{
                                            "..#####..",
                                            ".#.....#.",
                                            "#.......#",
                                            "#.......#",
                                            "#.......#",
                                            ".#.....#.",
                                            "..#####..",
                                        }));
    // Closed: a fill from the centre stays inside.
    velmora::floodFill(picture, 4, 3, velmora::kBlack, velmora::kBlack);
    EXPECT_EQ(textFromPicture(picture)[0], "..#####..");
    EXPECT_EQ(textFromPicture(picture)[3], "#########");
    // A rectangle one pixel high is a line.
    EXPECT_EQ(velmora::ellipsePixels(0, 2, 3, 2).size(), 4u);
}

TEST(Draw, DottedFrameInvertsEveryOtherPixelAndVanishesWhenRedrawn) {
    Picture picture = pictureFromText({"......", "......", "...#..", "......"});
    const Picture original = picture;
    velmora::drawDottedRectangle(picture, 5, 3, 0, 0);
    EXPECT_EQ(textFromPicture(picture), (Rows{
                                            "#.#.#.",
                                            ".....#",
                                            "#..#..",
                                            ".#.#.#",
                                        }));
    velmora::drawDottedRectangle(picture, 0, 0, 5, 3);
    EXPECT_EQ(picture, original);
}

TEST(Draw, FloodFillStopsAtTheBorderColourAndTheEdges) {
    const Rows start = {
        "..#.....", "..#.###.", "###.#.#.", "....##..", "........",
    };
    for (PixelFormat format : {PixelFormat::pf1bit, PixelFormat::pf32bit}) {
        Picture picture = pictureFromText(start, format);
        // The hole at (5, 2) touches the area only diagonally, through (6, 3), and the top-left
        // corner is walled off: neither is reached.
        velmora::floodFill(picture, 7, 4, velmora::kBlack, velmora::kBlack);
        EXPECT_EQ(textFromPicture(picture), (Rows{
                                                "..######",
                                                "..######",
                                                "#####.##",
                                                "########",
                                                "########",
                                            }))
            << velmora::formatName(format);
        // On a border pixel or outside the picture nothing happens.
        const Picture filled = picture;
        velmora::floodFill(picture, 3, 0, velmora::kBlack, velmora::kBlack);
        velmora::floodFill(picture, 8, 0, velmora::kBlack, velmora::kBlack);
        EXPECT_EQ(picture, filled);
    }
    // A fill colour other than the border colour still stops at the border and terminates.
    Picture colour = pictureFromText({"...", "###", "..."}, PixelFormat::pf32bit);
    const velmora::Rgb red = velmora::makeRgb(255, 0, 0);
    velmora::floodFill(colour, 0, 0, velmora::kBlack, red);
    EXPECT_EQ(colour.pixel32(2, 0), red);
    EXPECT_EQ(colour.pixel32(0, 2), velmora::kWhite);
    // Bounded by white on a binary picture: the black region is filled with the nearest entry.
    Picture binary = pictureFromText({"##.", "#..", "..#"});
    velmora::floodFill(binary, 0, 0, velmora::kWhite, velmora::makeRgb(255, 0, 0));
    EXPECT_EQ(textFromPicture(binary), (Rows{"##.", "#..", "..#"}));
    velmora::floodFill(binary, 0, 0, velmora::kWhite, velmora::kWhite);
    EXPECT_EQ(textFromPicture(binary), (Rows{"...", "...", "..#"}));
}

}  // namespace
