// Binarization and the histogram: the window bounds, the grey level, and the packed result
// against a pixel-by-pixel version.
#include "engine/processing/binarization.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/picture/convert.h"
#include "literal_routines.h"
#include "text_picture.h"

namespace velmora {
namespace {

// Black inside the window, white outside, then the monochrome conversion.
Picture literalBinarization(const Picture& input, int left, int right) {
    if (input.format() == PixelFormat::pf1bit) {
        return toPf1bit(input);
    }
    Picture wide(input.width(), input.height(), PixelFormat::pf32bit);
    for (int y = 0; y < input.height(); ++y) {
        for (int x = 0; x < input.width(); ++x) {
            const int v = input.format() == PixelFormat::pf8bit ? input.index(x, y)
                                                                : greyOf(input.pixel32(x, y));
            wide.setPixel32(x, y, left <= v && v <= right ? kBlack : kWhite);
        }
    }
    return toPf1bit(wide);
}

TEST(Binarization, BothBoundsAreInclusiveOnTheGreyLevel) {
    // Channel sums 335, 336, 337, 434, 435: grey levels 111, 112, 112, 144, 145. The colours are
    // not grey on purpose: only the truncated mean counts.
    const Rgb pixels[] = {makeRgb(110, 112, 113), makeRgb(112, 112, 112), makeRgb(113, 112, 112),
                          makeRgb(146, 144, 144), makeRgb(146, 145, 144)};
    Picture p(5, 1, PixelFormat::pf32bit);
    for (int x = 0; x < 5; ++x) {
        p.setPixel32(x, 0, pixels[x]);
    }
    Binarization(p, 112, 144);
    ASSERT_EQ(p.format(), PixelFormat::pf1bit);
    EXPECT_EQ(p.palette(), (std::vector<Rgb>{kBlack, kWhite}));
    EXPECT_EQ(test::textFromPicture(p), std::vector<std::string>{".###."});
}

TEST(Binarization, GreyLevelTruncates) {
    struct Case {
        int left, right;
        char expected;
    } cases[] = {{20, 20, '#'}, {21, 255, '.'}, {0, 19, '.'}, {0, 20, '#'}};
    for (const Case& c : cases) {
        Picture p(1, 1, PixelFormat::pf32bit);
        p.setPixel32(0, 0, makeRgb(32, 20, 10));  // 62 div 3 = 20
        Binarization(p, c.left, c.right);
        EXPECT_EQ(test::textFromPicture(p)[0][0], c.expected) << c.left << ".." << c.right;
    }
}

TEST(Binarization, EightBitComparesThePixelValueNotItsColour) {
    // A reversed grey palette: value 5 shows almost white, value 250 almost black.
    Picture p(3, 1, PixelFormat::pf8bit);
    std::vector<Rgb> palette(256);
    for (int i = 0; i < 256; ++i) {
        palette[i] = makeRgb(255 - i, 255 - i, 255 - i);
    }
    p.setPalette(palette);
    p.setIndex(0, 0, 5);
    p.setIndex(1, 0, 250);
    p.setIndex(2, 0, 10);
    Binarization(p, 0, 9);
    EXPECT_EQ(test::textFromPicture(p), std::vector<std::string>{"#.."});
}

TEST(Binarization, BinaryPictureKeepsItsColours) {
    Picture p = test::pictureFromText({"#..#", ".##."});
    p.setPalette({kWhite, kBlack});  // reversed: index 0 shows white
    const std::vector<std::string> shown = test::textFromPicture(p);
    Binarization(p, 0, 255);
    EXPECT_EQ(p.palette(), (std::vector<Rgb>{kBlack, kWhite}));
    EXPECT_EQ(test::textFromPicture(p), shown);
}

TEST(Binarization, PackedResultMatchesPixelByPixel) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> size(1, 140);
    std::uniform_int_distribution<int> bound(-5, 260);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 60; ++round) {
        const int w = size(random);
        const int h = size(random) / 8 + 1;
        Picture wide(w, h, PixelFormat::pf32bit);
        Picture narrow(w, h, PixelFormat::pf8bit);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Reserved bytes are not zero here: they must not count.
                wide.setPixel32(x, y,
                                static_cast<std::uint32_t>(byte(random)) << 24 |
                                    makeRgb(byte(random), byte(random), byte(random)));
                narrow.setIndex(x, y, byte(random));
            }
        }
        const int left = bound(random);
        const int right = bound(random);  // left > right too: an empty window
        for (const Picture* input : {&wide, &narrow}) {
            const Picture expected = literalBinarization(*input, left, right);
            Picture fast = *input;
            Binarization(fast, left, right);
            EXPECT_EQ(fast, expected) << w << "x" << h << " " << left << ".." << right << " "
                                      << formatName(input->format());
            // The preview path, into a picture of the same size holding an older result.
            Picture preview(w, h, PixelFormat::pf1bit);
            preview.fillBytes(0x5A);
            Binarization(*input, preview, left, right);
            EXPECT_EQ(preview, expected) << w << "x" << h << " " << left << ".." << right << " "
                                         << formatName(input->format());
        }
    }
}

// Large enough for the rows to be split over the cores; every row must come out as one thread
// would make it, and the memory of the previous preview must serve again.
TEST(Binarization, PreviewOfALargePictureMatchesPixelByPixel) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const PixelFormat format : {PixelFormat::pf32bit, PixelFormat::pf8bit}) {
        Picture input(1203, 1100, format);
        for (std::size_t i = 0; i < input.byteCount(); ++i) {
            input.bits()[i] = static_cast<std::uint8_t>(byte(random));
        }
        Picture preview;
        Binarization(input, preview, 0, 0);
        const std::uint8_t* memory = preview.bits();
        for (const auto& [left, right] : {std::pair{112, 144}, std::pair{0, 255}}) {
            Binarization(input, preview, left, right);
            EXPECT_EQ(preview, literalBinarization(input, left, right)) << formatName(format);
            EXPECT_EQ(preview.bits(), memory);
        }
    }
}

// The dialog binarizes the grey levels of a colour backup instead of the backup itself; that must
// give the very same picture for every pair of bounds.
TEST(GreyLevels, BinarizeExactlyAsTheColourPicture) {
    std::mt19937 random(9);
    std::uniform_int_distribution<int> byte(0, 255);
    // Every channel sum 0..765 once per row, in an order that puts each in every vector lane,
    // with a noisy reserved byte; 803 pixels leave a tail after the last whole vector.
    Picture colour(803, 5, PixelFormat::pf32bit);
    for (int y = 0; y < colour.height(); ++y) {
        for (int x = 0; x < colour.width(); ++x) {
            const int sum = (x * 7 + y * 3) % 766;
            const int b = std::min(sum, 255);
            const int g = std::min(sum - b, 255);
            colour.setPixel32(
                x, y, static_cast<std::uint32_t>(byte(random)) << 24 | makeRgb(sum - b - g, g, b));
        }
    }
    Picture levels(3, 3, PixelFormat::pf1bit);  // another size and format: reshaped
    GreyLevels(colour, levels);
    ASSERT_EQ(levels.format(), PixelFormat::pf8bit);
    for (int y = 0; y < colour.height(); ++y) {
        for (int x = 0; x < colour.width(); ++x) {
            ASSERT_EQ(levels.index(x, y), greyOf(colour.pixel32(x, y))) << x << ", " << y;
        }
    }
    for (const auto& [left, right] :
         {std::pair{112, 144}, std::pair{0, 0}, std::pair{255, 255}, std::pair{-3, 300},
          std::pair{200, 100}, std::pair{254, 255}}) {
        Picture fromLevels;
        Binarization(levels, fromLevels, left, right);
        Picture fromColour = colour;
        Binarization(fromColour, left, right);
        EXPECT_EQ(fromLevels, fromColour) << left << ".." << right;
    }
}

TEST(GreyHistogram, CountsTheGreyOfEachPixelsColour) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> byte(0, 255);
    Picture narrow(37, 5, PixelFormat::pf8bit);
    std::vector<Rgb> palette(200);  // values 200..255 lie past the palette and read as black
    for (Rgb& c : palette) {
        c = makeRgb(byte(random), byte(random), byte(random));
    }
    narrow.setPalette(palette);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 37; ++x) {
            narrow.setIndex(x, y, byte(random));
        }
    }
    Picture mono = test::randomBinary(random, 45, 3, 30);
    mono.setPalette({makeRgb(10, 200, 0), makeRgb(90, 90, 91)});
    const Picture wide = test::randomPicture(
        random, 29, 6, {makeRgb(1, 2, 3), makeRgb(255, 255, 254), kWhite}, {1, 1, 1});
    for (const Picture* p : std::initializer_list<const Picture*>{&narrow, &mono, &wide}) {
        const Picture expanded = toPf32bit(*p);
        std::array<std::uint64_t, 256> expected{};
        for (int y = 0; y < expanded.height(); ++y) {
            for (int x = 0; x < expanded.width(); ++x) {
                expected[greyOf(expanded.pixel32(x, y))] += 1;
            }
        }
        EXPECT_EQ(GreyHistogram(*p), expected) << formatName(p->format());
    }
}

TEST(HistogramColumns, ScalesToTheTallestColumn) {
    Picture flat(13, 7, PixelFormat::pf32bit);
    for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < 13; ++x) {
            flat.setPixel32(x, y, makeRgb(80, 77, 74));
        }
    }
    const std::array<int, 256> single = HistogramColumns(GreyHistogram(flat));
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(single[i], i == 77 ? kHistogramHeight : 0) << i;
    }

    std::array<std::uint64_t, 256> counts{};
    counts[0] = 7;
    counts[1] = 3;  // 3 * 57 / 7 = 24.43
    counts[2] = 1;  // 8.14
    counts[3] = 6;  // 48.86: truncated, not rounded
    const std::array<int, 256> columns = HistogramColumns(counts);
    EXPECT_EQ((std::vector<int>(columns.begin(), columns.begin() + 5)),
              (std::vector<int>{57, 24, 8, 48, 0}));

    // Counts so large that count * 57 does not fit in 64 bits.
    counts = {};
    counts[10] = std::uint64_t{1} << 63;
    counts[11] = std::uint64_t{1} << 62;
    counts[12] = (std::uint64_t{1} << 63) - 1;
    const std::array<int, 256> big = HistogramColumns(counts);
    EXPECT_EQ(big[10], 57);
    EXPECT_EQ(big[11], 28);
    EXPECT_EQ(big[12], 56);

    EXPECT_EQ(HistogramColumns({}), (std::array<int, 256>{}));
}

}  // namespace
}  // namespace velmora
