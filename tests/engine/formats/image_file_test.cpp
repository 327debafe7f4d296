// TIFF, PNG and JPEG files: files written by other programs decode to the pixels those programs
// read, 16-bit samples map by the file's own range, damaged files are refused with a message,
// and our own PNG and TIFF files come back as they were written.
#include "engine/formats/image_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/core/error.h"
#include "engine/formats/sample_range.h"
#include "engine/picture/convert.h"
#include "fixture_pixels.h"
#include "text_picture.h"

namespace velmora {
namespace {

using test::Bytes;
using test::readBytes;

std::string fixture(const std::string& name) {
    return test::testData("formats/" + name);
}

constexpr PixelFormat pf1 = PixelFormat::pf1bit;
constexpr PixelFormat pf8 = PixelFormat::pf8bit;
constexpr PixelFormat pf32 = PixelFormat::pf32bit;

struct FixtureCase {
    const char* file;
    int width, height;
    PixelFormat format;
    const char* mapping;  // a part of the mapping description
};

TEST(ImageFileFixtures, DecodeToThePixelsTheWritingToolsRead) {
    const FixtureCase cases[] = {
        // PNG: every colour type, depths 1 to 16, interlaced.
        {"pil_1_w13.png", 13, 5, pf1, "0 is black"},
        {"pil_L_w7.png", 7, 4, pf8, "as stored"},
        {"pil_P_w13.png", 13, 4, pf8, "palette kept"},
        {"pil_RGB_w5.png", 5, 4, pf32, "as stored"},
        {"pil_RGBA_w7.png", 7, 3, pf32, "as stored"},
        {"pil_LA_w5.png", 5, 3, pf8, "as stored"},
        {"im_gray2_w7.png", 7, 3, pf8, "2 bits scaled to 8"},
        {"im_gray4_interlaced_w13.png", 13, 5, pf8, "4 bits scaled to 8"},
        {"im_palette4_w7.png", 7, 3, pf8, "palette kept"},
        {"im_rgb16_w5.png", 5, 4, pf32, "0..65535"},
        {"pil_gray12in16_w7.png", 7, 4, pf8, "0..4095 to 0..255, the highest value"},
        // TIFF: 1-bit both ways round, grey, palette, RGB(A), 16 bits, strips and tiles, every
        // compression asked for, the first of two pages.
        {"pil_1_w13.tif", 13, 5, pf1, "1 bit"},
        {"im_bilevel_w33.tif", 33, 4, pf1, "1 bit"},
        {"im_bilevel_g4_w33.tif", 33, 4, pf1, "1 bit"},
        {"pil_L_packbits_w7.tif", 7, 5, pf8, "as stored"},
        {"im_gray_lzw_tiled_w33.tif", 33, 20, pf8, "as stored"},
        // Tiles whose width is no whole number of bytes: each starts inside a byte.
        {"tif_1bit_tile12_24x8.tif", 24, 8, pf1, "1 bit"},
        {"hand_gray4_tile3_9x5.tif", 9, 5, pf8, "4 bits scaled to 8"},
        {"pil_P_w7.tif", 7, 4, pf8, "palette kept"},
        {"im_palette_w13.tif", 13, 4, pf8, "palette kept"},
        {"pil_RGB_deflate_w13.tif", 13, 4, pf32, "as stored"},
        {"pil_RGBA_lzw_w5.tif", 5, 3, pf32, "as stored"},
        {"im_rgb_zip_tiled_w33.tif", 33, 20, pf32, "as stored"},
        {"im_rgb_strips_w13.tif", 13, 7, pf32, "as stored"},
        {"im_two_pages_w7.tif", 7, 3, pf32, "as stored"},
        {"im_gray16_w7.tif", 7, 4, pf8, "0..65535"},
        {"im_rgb16_w5.tif", 5, 4, pf32, "0..65535"},
        {"pil_gray12in16_w7.tif", 7, 4, pf8, "0..4095 to 0..255, the highest value"},
        {"hand_gray12_maxsample_w7.tif", 7, 4, pf8, "0..4095 to 0..255, the file's MaxSampleValue"},
        // JPEG: grey and colour, baseline and progressive.
        {"pil_L_w7.jpg", 7, 9, pf8, "as stored"},
        {"im_gray_w13.jpg", 13, 5, pf8, "as stored"},
        {"pil_RGB_w13.jpg", 13, 9, pf32, "converted to RGB"},
        {"im_rgb_w7.jpg", 7, 5, pf32, "converted to RGB"},
        {"pil_RGB_progressive_w33.jpg", 33, 17, pf32, "converted to RGB"},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        const DecodedImage image = readImageFile(fixture(c.file));
        const Picture& p = image.picture;
        ASSERT_EQ(p.width(), c.width);
        ASSERT_EQ(p.height(), c.height);
        EXPECT_EQ(p.format(), c.format);
        EXPECT_NE(image.info.mapping.find(c.mapping), std::string::npos) << image.info.mapping;
        if (c.format == pf1) {
            // Black is particle: index 0 is black whatever the file called its bits.
            EXPECT_EQ(p.palette(), (std::vector<Rgb>{kBlack, kWhite}));
        }
        test::expectPixelsAsDumped(p, fixture(std::string(c.file) + ".rgb"));
    }
}

TEST(ImageFileFixtures, MultiPageTiffOpensItsFirstPageAndCountsThePages) {
    const DecodedImage image = readImageFile(fixture("im_two_pages_w7.tif"));
    EXPECT_EQ(image.info.pages, 2);
    EXPECT_EQ(image.picture.width(), 7);  // the second page is 5 x 4
    EXPECT_EQ(readImageFile(fixture("im_rgb_strips_w13.tif")).info.pages, 1);
}

TEST(ImageFileFixtures, DamagedFilesAreRefusedWithAMessage) {
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"broken_jpeg_forged_size.jpg", "слишком мало для рисунка 60000x60000"},
        {"broken_jpeg_cut.jpg",
         "не читается как рисунок JPEG: файл обрывается раньше конца рисунка"},
        // The library's own words only in brackets, after ours.
        {"broken_png_chunk_crc.png", "не читается как рисунок PNG: данные испорчены (IDAT"},
        {"broken_tiff_strip_past_end.tif", "не читается как рисунок TIFF: полоса 0"},
        // Tiles declared far larger than the file could fill: refused before any is allocated.
        {"tif_tile_65536x65536_on_16x16.tif", "плитка 65536x65536 не может занимать 4,0 ГБ"},
        {"fuzz-oom-4d06b23f.tif", "плитка 4211081228x8 не может занимать"},
        {"mem_jpeg_1001_scans.jpg", "слишком много проходов прогрессивного сжатия (больше 1000)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            readImageFile(fixture(c.file));
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.file), std::string::npos) << e.what();
        }
    }
}

// A progressive file's scans are bounded: one scan fewer than the refused file (every scan there
// is the same 11 bytes before the end marker) reads as the picture it is.
TEST(ImageFileFixtures, TheMostScansAreReadAndOneMoreIsRefused) {
    Bytes bytes = readBytes(fixture("mem_jpeg_1001_scans.jpg"));
    EXPECT_THROW(decodeImage(bytes), Error);
    bytes.erase(bytes.end() - 2 - 11, bytes.end() - 2);
    const DecodedImage image = decodeImage(bytes);
    EXPECT_EQ(image.picture.width(), 8);
    EXPECT_EQ(image.picture.height(), 8);
    EXPECT_EQ(image.picture.index(3, 3), 128);  // no scan coded a coefficient: mid-grey
}

// Every cut of a file either fails with velmora::Error or still gives the whole picture (data
// after the pixels may be missing); never a crash, a hang or another exception.
TEST(ImageFileFixtures, EveryCutOfAFileIsRefusedOrReadWhole) {
    for (const char* file :
         {"pil_RGB_w13.jpg", "pil_RGB_progressive_w33.jpg", "im_gray4_interlaced_w13.png",
          "pil_RGB_deflate_w13.tif", "im_gray_lzw_tiled_w33.tif", "im_bilevel_g4_w33.tif"}) {
        SCOPED_TRACE(file);
        const Bytes whole = readBytes(fixture(file));
        const DecodedImage full = decodeImage(whole);
        int refused = 0;
        for (std::size_t size = 0; size < whole.size(); ++size) {
            try {
                const DecodedImage part = decodeImage(std::span(whole.data(), size));
                EXPECT_EQ(part.picture, full.picture) << size << " bytes";
            } catch (const Error&) {
                ++refused;
            }
        }
        EXPECT_GT(refused, 0);
    }
}

TEST(ImageFileSignatures, FormatIsToldByContentNotName) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "velmora-formats";
    std::filesystem::create_directories(dir);
    // A PNG under a .bmp name opens as the PNG it is.
    const std::filesystem::path disguised = dir / "really_png.bmp";
    std::filesystem::copy_file(fixture("pil_RGB_w5.png"), disguised,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(readImageFile(disguised).info.kind, ImageFileKind::png);
    const Bytes text = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_THROW(decodeImage(text, "notes.txt"), Error);
    std::filesystem::remove_all(dir);
}

TEST(SampleRange, RoundsTheHighestValueUpToWholeBits) {
    const struct {
        std::uint32_t highest, max;
    } cases[] = {{0, 1},       {1, 1},       {2, 3},       {255, 255},    {256, 511},
                 {3980, 4095}, {4095, 4095}, {4096, 8191}, {65535, 65535}};
    for (const auto& c : cases) {
        EXPECT_EQ(roundUpToAllOnes(c.highest), c.max) << c.highest;
    }
    // The ends of the range land on 0 and 255, and a value over a stated range stays at 255.
    EXPECT_EQ(mapSample(0, 4095), 0);
    EXPECT_EQ(mapSample(4095, 4095), 255);
    EXPECT_EQ(mapSample(5000, 4095), 255);
    EXPECT_EQ(mapSample(257 * 100, 65535), 100);
}

// ---------------------------------------------------------------------------------------------
// Writing

Picture paletted(const std::vector<Rgb>& palette) {
    Picture p(19, 3, pf8);
    for (int y = 0; y < p.height(); ++y) {
        for (int x = 0; x < p.width(); ++x) {
            p.setIndex(x, y, (x * 37 + y * 11) % 256);
        }
    }
    p.setPalette(palette);
    return p;
}

TEST(ImageFileWriting, PngAndTiffKeepThePictureInItsOwnFormat) {
    const Picture binary = test::pictureFromText(
        {"#..#.##..#.#.#.#.##", ".#####....#...#.#..", "##.......#......###"});
    Picture whiteFirst = binary;
    whiteFirst.setPalette({kWhite, kBlack});
    Picture colour(13, 4, pf32);
    for (int y = 0; y < colour.height(); ++y) {
        for (int x = 0; x < colour.width(); ++x) {
            colour.setPixel32(x, y, makeRgb(x * 19, y * 60, (x * y * 7) % 256));
        }
    }
    const struct {
        const char* what;
        Picture picture;
    } cases[] = {
        {"1-bit, black first", binary},
        {"1-bit, white first", whiteFirst},
        {"8-bit grey ramp", paletted(Picture(1, 1, pf8).palette())},
        {"8-bit halftone palette", paletted(halftonePalette())},
        {"8-bit short palette", paletted({kBlack, makeRgb(200, 10, 30), kWhite})},
        {"32-bit colour", colour},
    };
    for (const ImageFileKind kind : {ImageFileKind::png, ImageFileKind::tiff}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(kindName(kind)) + ": " + c.what);
            const std::string file = encodeImage(c.picture, kind);
            const DecodedImage back = decodeImage(
                std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()));
            EXPECT_EQ(back.info.kind, kind);
            const Picture& p = back.picture;
            ASSERT_EQ(p.format(), c.picture.format());
            ASSERT_EQ(p.width(), c.picture.width());
            ASSERT_EQ(p.height(), c.picture.height());
            for (int y = 0; y < p.height(); ++y) {
                for (int x = 0; x < p.width(); ++x) {
                    ASSERT_EQ(p.pixel(x, y) & 0xFFFFFF, c.picture.pixel(x, y) & 0xFFFFFF)
                        << x << ", " << y;
                }
            }
        }
    }
    EXPECT_THROW(encodeImage(colour, ImageFileKind::jpeg), Error);
    EXPECT_THROW(encodeImage(Picture(), ImageFileKind::png), Error);
    EXPECT_THROW(encodeImage(Picture(), ImageFileKind::tiff), Error);
}

TEST(ImageFileWriting, TheNameChoosesTheFormat) {
    EXPECT_EQ(writeKindForName("a/b.PNG"), ImageFileKind::png);
    EXPECT_EQ(writeKindForName("b.tif"), ImageFileKind::tiff);
    EXPECT_EQ(writeKindForName("b.Tiff"), ImageFileKind::tiff);
    EXPECT_EQ(writeKindForName("b.bmp"), ImageFileKind::bmp);
    EXPECT_EQ(writeKindForName("b.jpg"), ImageFileKind::bmp);
    EXPECT_EQ(writeKindForName("png"), ImageFileKind::bmp);
}

}  // namespace
}  // namespace velmora
