// The BMP codec: files written by other programs, round trips of our own files, the sample
// micrographs, and forged files that must be refused or read leniently.
#include "engine/picture/bmp_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/core/error.h"
#include "fixture_pixels.h"
#include "text_picture.h"

namespace velmora {
namespace {

using test::Bytes;
using test::readBytes;

void le16(Bytes& out, std::uint32_t v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void le32(Bytes& out, std::uint32_t v) {
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}
std::uint32_t at32(const Bytes& b, std::size_t offset) {
    return b[offset] | (b[offset + 1] << 8) | (b[offset + 2] << 16) |
           (static_cast<std::uint32_t>(b[offset + 3]) << 24);
}
Bytes asBytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A BMP file put together field by field, so a test can make any field lie.
struct Forge {
    std::uint32_t headerSize = 40;
    std::int32_t width = 4;
    std::int32_t height = 2;
    std::uint16_t bits = 8;
    std::uint32_t compression = 0;
    std::uint32_t colorsUsed = 0;
    std::array<std::uint32_t, 3> masks{};  // inside headers of 52 bytes and more
    std::vector<Rgb> palette;              // 3-byte entries after a 12-byte header, else 4
    Bytes extra;                           // between header and palette (masks of BI_BITFIELDS)
    Bytes pixels;
    std::optional<std::uint32_t> offBits;  // default: right after the palette

    Bytes bytes() const {
        Bytes h;
        if (headerSize == 12) {
            le32(h, 12);
            le16(h, width);
            le16(h, height);
            le16(h, 1);
            le16(h, bits);
        } else {
            le32(h, headerSize);
            le32(h, width);
            le32(h, height);
            le16(h, 1);
            le16(h, bits);
            le32(h, compression);
            le32(h, pixels.size());
            le32(h, 2835);
            le32(h, 2835);
            le32(h, colorsUsed);
            le32(h, 0);
            if (headerSize >= 52) {
                for (std::uint32_t m : masks) {
                    le32(h, m);
                }
            }
            h.resize(headerSize, 0);
        }
        for (std::uint8_t b : extra) {
            h.push_back(b);
        }
        for (Rgb c : palette) {
            h.push_back(blueOf(c));
            h.push_back(greenOf(c));
            h.push_back(redOf(c));
            if (headerSize != 12) {
                h.push_back(0);
            }
        }
        Bytes file = {'B', 'M'};
        const std::uint32_t off = 14 + h.size();
        le32(file, off + pixels.size());
        le32(file, 0);
        le32(file, offBits.value_or(off));
        file.insert(file.end(), h.begin(), h.end());
        file.insert(file.end(), pixels.begin(), pixels.end());
        return file;
    }
};

// Palette entry i is the grey (i, i, i), so the blue byte of a pf32bit pixel names its index.
std::vector<Rgb> greys(int count) {
    std::vector<Rgb> palette;
    for (int i = 0; i < count; ++i) {
        palette.push_back(makeRgb(i, i, i));
    }
    return palette;
}

// One hex digit per pixel, top row first: the index of an indexed pixel, the blue byte of a
// pf32bit one (with greys() as palette that is the index it came from).
std::vector<std::string> hexRows(const Picture& picture) {
    std::vector<std::string> rows;
    for (int y = 0; y < picture.height(); ++y) {
        std::string row;
        for (int x = 0; x < picture.width(); ++x) {
            const int v = picture.format() == PixelFormat::pf32bit ? blueOf(picture.pixel32(x, y))
                                                                   : picture.index(x, y);
            row += v < 16 ? "0123456789abcdef"[v] : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Files written by ImageMagick, Pillow and by hand (tests/data/bmp/make-fixtures.py), against
// the pixels those decoders read from them.

struct FixtureCase {
    const char* name;
    int width;
    int height;
    PixelFormat format;
    int bits;
    const char* compression;
    const char* header;
    int palette;
};

constexpr auto pf1 = PixelFormat::pf1bit;
constexpr auto pf8 = PixelFormat::pf8bit;
constexpr auto pf32 = PixelFormat::pf32bit;

const FixtureCase kFixtures[] = {
    {"hand_core_1bit_w13", 13, 4, pf1, 1, "BI_RGB", "BITMAPCOREHEADER", 2},
    {"hand_core_4bit_w7", 7, 3, pf32, 4, "BI_RGB", "BITMAPCOREHEADER", 16},
    {"hand_info_bitfields32_10bit_w5", 5, 2, pf32, 32, "BI_BITFIELDS", "BITMAPINFOHEADER", 0},
    {"hand_info_bitfields565_topdown_w5", 5, 4, pf32, 16, "BI_BITFIELDS", "BITMAPINFOHEADER", 0},
    {"hand_info_pal4_short_w7", 7, 3, pf32, 4, "BI_RGB", "BITMAPINFOHEADER", 5},
    {"hand_info_pal8_short_topdown_w13", 13, 4, pf8, 8, "BI_RGB", "BITMAPINFOHEADER", 20},
    {"hand_info_rgb32_x255_w5", 5, 3, pf32, 32, "BI_RGB", "BITMAPINFOHEADER", 0},
    {"hand_info_rgb555_w7", 7, 3, pf32, 16, "BI_RGB", "BITMAPINFOHEADER", 0},
    {"hand_info_rle4_w13", 13, 5, pf32, 4, "BI_RLE4", "BITMAPINFOHEADER", 16},
    {"hand_info_rle8_delta_w33", 33, 4, pf8, 8, "BI_RLE8", "BITMAPINFOHEADER", 210},
    {"hand_os2v2_8bit_w5", 5, 3, pf8, 8, "BI_RGB", "OS22XBITMAPHEADER", 256},
    {"hand_v2_bitfields32_w5", 5, 3, pf32, 32, "BI_BITFIELDS", "BITMAPV2INFOHEADER", 0},
    {"hand_v3_argb32_w7", 7, 3, pf32, 32, "BI_BITFIELDS", "BITMAPV3INFOHEADER", 0},
    {"hand_v4_rgb24_w13", 13, 3, pf32, 24, "BI_RGB", "BITMAPV4HEADER", 0},
    {"im_bmp3_bilevel_w13", 13, 5, pf1, 1, "BI_RGB", "BITMAPINFOHEADER", 2},
    {"im_bmp3_grey8_w7", 7, 3, pf8, 8, "BI_RGB", "BITMAPINFOHEADER", 256},
    {"im_bmp3_pal4_w7", 7, 4, pf32, 4, "BI_RGB", "BITMAPINFOHEADER", 16},
    {"im_bmp3_pal8_w33", 33, 4, pf8, 8, "BI_RGB", "BITMAPINFOHEADER", 256},
    {"im_bmp3_rgb24_w13", 13, 5, pf32, 24, "BI_RGB", "BITMAPINFOHEADER", 0},
    {"im_bmp3_rle8_w13", 13, 5, pf8, 8, "BI_RLE8", "BITMAPINFOHEADER", 256},
    {"im_core_pal8_w13", 13, 5, pf8, 8, "BI_RGB", "BITMAPCOREHEADER", 256},
    {"im_core_rgb24_w5", 5, 3, pf32, 24, "BI_RGB", "BITMAPCOREHEADER", 0},
    {"im_v5_argb1555_w13", 13, 3, pf32, 16, "BI_BITFIELDS", "BITMAPV5HEADER", 0},
    {"im_v5_argb4444_w5", 5, 3, pf32, 16, "BI_BITFIELDS", "BITMAPV5HEADER", 0},
    {"im_v5_argb8888_w13", 13, 3, pf32, 32, "BI_BITFIELDS", "BITMAPV5HEADER", 0},
    {"im_v5_bilevel_w33", 33, 3, pf1, 1, "BI_RGB", "BITMAPV4HEADER", 2},
    {"im_v5_rgb24_w7", 7, 4, pf32, 24, "BI_RGB", "BITMAPV5HEADER", 0},
    {"im_v5_rgb555_w7", 7, 3, pf32, 16, "BI_BITFIELDS", "BITMAPV5HEADER", 0},
    {"im_v5_rgb565_w13", 13, 4, pf32, 16, "BI_BITFIELDS", "BITMAPV5HEADER", 0},
    {"im_v5_rle8_w33", 33, 3, pf8, 8, "BI_RLE8", "BITMAPV5HEADER", 256},
    {"pil_mode1_w13", 13, 5, pf1, 1, "BI_RGB", "BITMAPINFOHEADER", 2},
    {"pil_modeL_w7", 7, 4, pf8, 8, "BI_RGB", "BITMAPINFOHEADER", 256},
    {"pil_modeP_w33", 33, 3, pf8, 8, "BI_RGB", "BITMAPINFOHEADER", 256},
    {"pil_rgb_w5", 5, 4, pf32, 24, "BI_RGB", "BITMAPINFOHEADER", 0},
    {"pil_rgba_w13", 13, 4, pf32, 32, "BI_RGB", "BITMAPINFOHEADER", 0},
    // Wrong file size and image size fields, last row without its padding.
    {"sloppy_rgb555_w7", 7, 3, pf32, 16, "BI_RGB", "BITMAPINFOHEADER", 0},
};

TEST(BmpFixtures, DecodeToThePixelsOtherDecodersRead) {
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.name);
        const std::string base = test::testData(std::string("bmp/") + c.name);
        const BmpImage image = readBmpFile(base + ".bmp");
        const Picture& p = image.picture;
        ASSERT_EQ(p.width(), c.width);
        ASSERT_EQ(p.height(), c.height);
        EXPECT_EQ(p.format(), c.format);
        EXPECT_EQ(image.info.width, c.width);
        EXPECT_EQ(image.info.height, c.height);
        EXPECT_EQ(image.info.bitsPerPixel, c.bits);
        EXPECT_EQ(image.info.compression, c.compression);
        EXPECT_EQ(image.info.header, c.header);
        EXPECT_EQ(image.info.paletteSize, c.palette);

        // Alpha never reaches the picture: a pf32bit pixel is its colour and nothing else.
        test::expectPixelsAsDumped(p, base + ".rgb");
    }
}

TEST(BmpFixtures, AlphaAndPaddingBytesNeverMakeBlackNonZero) {
    // Opaque black at the top left of each; the files keep 255 (alpha) in the fourth byte.
    for (const char* name :
         {"pil_rgba_w13", "hand_info_rgb32_x255_w5", "hand_v3_argb32_w7", "im_v5_argb8888_w13"}) {
        SCOPED_TRACE(name);
        const Picture p = readBmpFile(test::testData(std::string("bmp/") + name + ".bmp")).picture;
        EXPECT_EQ(p.pixel32(0, 0), 0u);
        EXPECT_EQ(p.pixel32(1, 0), kWhite);
    }
}

// ---------------------------------------------------------------------------------------------
// The sample micrographs

TEST(BmpMicrographs, OpenWithTheirSizeAndFormat) {
    struct Case {
        const char* name;
        int width;
        int height;
        PixelFormat format;
    } cases[] = {
        {"steel_etched_gray8.bmp", 800, 600, pf8},       {"steel_etched_rgb24.bmp", 800, 600, pf32},
        {"steel_etched_grains_1bit.bmp", 800, 600, pf1}, {"ti64_sem_rgb24.bmp", 1024, 768, pf32},
        {"ti64_sem_segmented_1bit.bmp", 1024, 768, pf1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture p = readBmpFile(test::micrograph(c.name)).picture;
        EXPECT_EQ(p.width(), c.width);
        EXPECT_EQ(p.height(), c.height);
        EXPECT_EQ(p.format(), c.format);
        if (c.format == pf1) {
            // The files keep 255 in the reserved byte of white; the palette must not.
            EXPECT_EQ(p.palette(), (std::vector<Rgb>{kBlack, kWhite}));
        }
    }
}

TEST(BmpMicrographs, GreyAndColourFilesOfOnePictureAgree) {
    // The same micrograph stored as 8 bits with a grey palette and as 24 bits: the two decoding
    // paths must give the same colour at every pixel.
    const Picture grey = readBmpFile(test::micrograph("steel_etched_gray8.bmp")).picture;
    const Picture colour = readBmpFile(test::micrograph("steel_etched_rgb24.bmp")).picture;
    ASSERT_EQ(grey.palette().size(), 256u);
    EXPECT_EQ(grey.palette()[200], makeRgb(200, 200, 200));
    int differing = 0;
    for (int y = 0; y < grey.height(); ++y) {
        for (int x = 0; x < grey.width(); ++x) {
            differing += grey.pixel(x, y) != colour.pixel32(x, y);
        }
    }
    EXPECT_EQ(differing, 0);
}

// ---------------------------------------------------------------------------------------------
// Our own files

TEST(BmpWrite, EveryFormatRoundTrips) {
    Picture mono33 = test::pictureFromText({
        "#...#.#.#.##..###...#.#.....####.",
        "##..#.......#.#.#.#.#.#......###.",
        "..........#......................",
    });
    Picture reversed = test::pictureFromText({"#..#.", ".##.#"});
    reversed.setPalette({kWhite, makeRgb(10, 20, 30)});

    Picture indexed(5, 3, PixelFormat::pf8bit);
    indexed.setPalette({makeRgb(1, 2, 3), makeRgb(200, 100, 50), kWhite});
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            indexed.setIndex(x, y, (x + y) % 3);
        }
    }
    indexed.setIndex(4, 2, 7);                // past the palette: kept as it is
    Picture ramp(7, 2, PixelFormat::pf8bit);  // a full 256-entry palette
    ramp.setIndex(6, 1, 255);

    Picture colour(7, 3, PixelFormat::pf32bit);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 7; ++x) {
            colour.setPixel32(x, y, makeRgb(x * 36, y * 100, 255 - x * 30));
        }
    }

    int n = 0;
    for (const Picture& original :
         {mono33, reversed, indexed, ramp, colour, Picture(1, 1, PixelFormat::pf1bit),
          Picture(1, 1, PixelFormat::pf32bit)}) {
        SCOPED_TRACE("picture " + std::to_string(n++));
        const std::string file = encodeBmp(original);
        EXPECT_EQ(decodeBmp(asBytes(file)).picture, original);
    }

    const std::filesystem::path path =
        std::filesystem::path(testing::TempDir()) / "velmora_bmp_round_trip.bmp";
    writeBmpFile(path, colour);
    EXPECT_EQ(readBmpFile(path).picture, colour);
    writeBmpFile(path, mono33);  // replaces the file
    EXPECT_EQ(readBmpFile(path).picture, mono33);
    std::filesystem::remove(path);
}

TEST(BmpWrite, HeadersDescribeTheFileExactly) {
    struct Case {
        PixelFormat format;
        int width;
        std::uint32_t paletteEntries;
        std::uint32_t stride;
    } cases[] = {{pf1, 33, 2, 8}, {pf8, 5, 256, 8}, {pf32, 3, 0, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(formatName(c.format));
        const Bytes file = asBytes(encodeBmp(Picture(c.width, 3, c.format)));
        const std::uint32_t offBits = 14 + 40 + 4 * c.paletteEntries;
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        EXPECT_EQ(at32(file, 2), file.size());
        EXPECT_EQ(at32(file, 10), offBits);
        EXPECT_EQ(at32(file, 14), 40u);
        EXPECT_EQ(at32(file, 18), static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(at32(file, 22), 3u);  // positive: bottom-up
        EXPECT_EQ(at32(file, 26), 1u | (bitsPerPixel(c.format) << 16));
        EXPECT_EQ(at32(file, 30), 0u);  // BI_RGB
        EXPECT_EQ(at32(file, 34), c.stride * 3);
        EXPECT_EQ(at32(file, 38), 2835u);
        EXPECT_EQ(at32(file, 42), 2835u);
        EXPECT_EQ(at32(file, 46), c.paletteEntries);
        EXPECT_EQ(file.size(), offBits + c.stride * 3);
    }
}

TEST(BmpWrite, BottomRowComesFirstAndPaddingIsClean) {
    Picture p = test::pictureFromText({"#####", "....."});
    p.fillBytes(0xFF);  // white, with every unused bit and padding byte set too
    for (int x = 0; x < 5; ++x) {
        p.setIndex(x, 0, 0);
    }
    const Bytes file = asBytes(encodeBmp(p));
    const std::size_t pixels = at32(file, 10);
    EXPECT_EQ(Bytes(file.begin() + pixels, file.end()),
              (Bytes{0xF8, 0, 0, 0, 0x00, 0, 0, 0}));  // white row, then black row
}

TEST(BmpWrite, ReservedByteIsWrittenAsStoredAndReadAsZero) {
    Picture p(2, 1, PixelFormat::pf32bit);
    p.setPixel32(0, 0, 0xFF000000u);
    p.setPixel32(1, 0, 0x7F123456u);
    const Bytes file = asBytes(encodeBmp(p));
    EXPECT_EQ(at32(file, 54), 0xFF000000u);
    EXPECT_EQ(at32(file, 58), 0x7F123456u);
    const Picture back = decodeBmp(file).picture;
    EXPECT_EQ(back.pixel32(0, 0), 0u);
    EXPECT_EQ(back.pixel32(1, 0), 0x123456u);
}

TEST(BmpWrite, ColourPicturesWriteAs24BitsWithTheirPixels) {
    // Widths 1 to 5 give every row padding 24-bit rows can have (3, 2, 1, 0, 1 bytes).
    for (int width = 1; width <= 5; ++width) {
        SCOPED_TRACE("width " + std::to_string(width));
        Picture colour(width, 2, PixelFormat::pf32bit);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < width; ++x) {
                // The reserved byte set: a 24-bit file has no room for it.
                colour.setPixel32(x, y, 0xAB000000u | makeRgb(x * 50, y * 200, 255 - x));
            }
        }
        const Bytes file = asBytes(encodeBmp(colour, 24));
        const std::uint32_t stride = (width * 3 + 3) / 4 * 4;
        EXPECT_EQ(at32(file, 26), 1u | (24u << 16));
        EXPECT_EQ(at32(file, 34), stride * 2);
        EXPECT_EQ(file.size(), 54 + stride * 2);
        // Bottom row first, blue green red, zero padding.
        EXPECT_EQ(file[54], 255 - 0);
        EXPECT_EQ(file[55], 200);
        EXPECT_EQ(file[56], 0);
        for (std::uint32_t pad = width * 3; pad < stride; ++pad) {
            EXPECT_EQ(file[54 + pad], 0) << pad;
        }
        const BmpImage back = decodeBmp(file);
        EXPECT_EQ(back.info.bitsPerPixel, 24);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < width; ++x) {
                EXPECT_EQ(back.picture.pixel32(x, y), colour.pixel32(x, y) & 0xFFFFFFu);
            }
        }
    }
}

TEST(BmpWrite, DepthKeptWhenWritingBackOverAFile) {
    struct Case {
        PixelFormat format;
        int fileBits;
        int kept;
    } cases[] = {
        {pf32, 24, 24}, {pf32, 32, 32}, {pf32, 16, 32}, {pf32, 4, 32}, {pf32, 0, 32},
        {pf8, 8, 8},    {pf8, 24, 8},   {pf1, 1, 1},    {pf1, 24, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(formatName(c.format)) + " over " + std::to_string(c.fileBits));
        EXPECT_EQ(depthToKeep(c.format, c.fileBits), c.kept);
        const Bytes file = asBytes(encodeBmp(Picture(3, 2, c.format), c.kept));
        EXPECT_EQ(at32(file, 26) >> 16, static_cast<std::uint32_t>(c.kept));
    }
}

TEST(BmpWrite, RefusesWhatCannotBeWritten) {
    EXPECT_THROW(encodeBmp(Picture()), Error);
    // A depth that would lose pixel values, or one this writer has no layout for.
    EXPECT_THROW(encodeBmp(Picture(2, 2, pf8), 24), Error);
    EXPECT_THROW(encodeBmp(Picture(2, 2, pf1), 24), Error);
    EXPECT_THROW(encodeBmp(Picture(2, 2, pf32), 16), Error);
    EXPECT_THROW(encodeBmp(Picture(2, 2, pf32), 8), Error);
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "no_such_dir";
    EXPECT_THROW(writeBmpFile(dir / "x.bmp", Picture(2, 2, pf8)), Error);
}

// ---------------------------------------------------------------------------------------------
// Forged files: what real writers get wrong is read, what cannot be right is refused.

Bytes padRows(const std::vector<Bytes>& rows) {
    Bytes out;
    for (const Bytes& row : rows) {
        out.insert(out.end(), row.begin(), row.end());
        out.resize((out.size() + 3) / 4 * 4, 0);
    }
    return out;
}

TEST(BmpDecode, IndexedDepthsAndShortPalettes) {
    // 2 bits per pixel, bottom row first in the file.
    Forge two;
    two.width = 5;
    two.bits = 2;
    two.palette = greys(4);
    two.pixels = padRows({{0b00011011, 0b00000000}, {0b11100100, 0b01000000}});
    EXPECT_EQ(hexRows(decodeBmp(two.bytes()).picture),
              (std::vector<std::string>{"32101", "01230"}));

    // Indices past a short palette: 8 bits keeps them (they read black), 4 bits maps them to
    // black right away.
    Forge eight;
    eight.palette = {kWhite, makeRgb(9, 9, 9)};
    eight.colorsUsed = 2;
    eight.pixels = {0, 1, 7, 255, 1, 1, 1, 1};
    const Picture p8 = decodeBmp(eight.bytes()).picture;
    EXPECT_EQ(p8.format(), pf8);
    EXPECT_EQ(p8.palette().size(), 2u);
    EXPECT_EQ(p8.index(2, 1), 7);
    EXPECT_EQ(p8.pixel(2, 1), kBlack);
    EXPECT_EQ(p8.pixel(0, 1), kWhite);

    Forge four;
    four.bits = 4;
    four.palette = {kWhite, kWhite};
    four.colorsUsed = 2;
    four.pixels = padRows({{0x10, 0x9F}, {0x11, 0x11}});
    EXPECT_EQ(test::textFromPicture(decodeBmp(four.bytes()).picture),
              (std::vector<std::string>{"....", "..##"}));

    // A one-entry palette on a 1-bit file: the missing white reads black, the picture still
    // has the two entries every pf1bit picture has.
    Forge one;
    one.width = 3;
    one.bits = 1;
    one.colorsUsed = 1;
    one.palette = {kWhite};
    one.pixels = padRows({{0b10100000}, {0b01000000}});
    const BmpImage mono = decodeBmp(one.bytes());
    EXPECT_EQ(mono.info.paletteSize, 1);
    EXPECT_EQ(mono.picture.palette(), (std::vector<Rgb>{kWhite, kBlack}));
    EXPECT_EQ(test::textFromPicture(mono.picture), (std::vector<std::string>{".#.", "#.#"}));
}

TEST(BmpDecode, RunLengthEdgeCases) {
    struct Case {
        const char* what;
        std::uint32_t compression;
        int width;
        int height;
        Bytes stream;
        std::vector<std::string> rows;
    } cases[] = {
        {"rle8 early end of line, delta over a whole row, absolute run with pad",
         1,
         5,
         3,
         {3, 1, 0, 0, 0, 2, 2, 1, 0, 3, 4, 5, 6, 0, 0, 1},
         {"00456", "00000", "11100"}},
        {"rle8 run past the right edge is clipped there",
         1,
         3,
         2,
         {5, 9, 0, 0, 0, 0, 0, 1},
         {"000", "999"}},
        {"rle8 without end of bitmap once every row is written",
         1,
         2,
         2,
         {2, 4, 0, 0, 2, 5},
         {"55", "44"}},
        {"rle4 odd absolute run with pad, odd run clipped at the edge",
         2,
         7,
         2,
         {0, 5, 0x12, 0x34, 0x50, 0, 2, 0xAB, 0, 0, 8, 0xCD, 0, 1},
         {"cdcdcdc", "12345ab"}},
        {"rle4 end of bitmap at once: everything index 0", 2, 3, 2, {0, 1}, {"000", "000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Forge f;
        f.compression = c.compression;
        f.bits = c.compression == 1 ? 8 : 4;
        f.width = c.width;
        f.height = c.height;
        f.palette = greys(16);
        f.pixels = c.stream;
        const BmpImage image = decodeBmp(f.bytes());
        EXPECT_EQ(image.picture.format(), c.compression == 1 ? pf8 : pf32);
        EXPECT_EQ(hexRows(image.picture), c.rows);
    }
}

TEST(BmpDecode, LenientWhereRealWritersAreSloppy) {
    auto base = [] {
        Forge f;
        f.width = 3;
        f.palette = greys(4);
        f.colorsUsed = 4;
        f.pixels = padRows({{1, 2, 3}, {3, 2, 1}});
        return f;
    };
    const std::vector<std::string> expected = {"321", "123"};

    std::vector<std::pair<const char*, Bytes>> cases;
    {
        Bytes b = base().bytes();
        b.pop_back();  // the last row's padding byte is missing
        cases.emplace_back("last row without padding", b);
    }
    {
        Bytes b = base().bytes();
        b[2] = 0x77;                           // file size
        b[34] = b[35] = b[36] = b[37] = 0xEE;  // biSizeImage
        cases.emplace_back("size fields wrong", b);
    }
    {
        Forge f = base();
        f.offBits = 0;
        cases.emplace_back("offset zero means right after the palette", f.bytes());
    }
    {
        Forge f = base();
        f.colorsUsed = 0;  // says 256 entries, the offset leaves room for four
        cases.emplace_back("colour table cut at the pixel offset", f.bytes());
    }
    {
        Forge f = base();
        f.offBits = 14 + 40 + 16 + 6;  // a gap before the pixels
        f.pixels.insert(f.pixels.begin(), 6, 0xAA);
        cases.emplace_back("gap before the pixels", f.bytes());
    }
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        EXPECT_EQ(hexRows(decodeBmp(bytes).picture), expected);
    }
}

TEST(BmpDecode, BitFieldChannelsWidenLikeOtherDecoders) {
    Forge f;
    f.width = 4;
    f.height = 1;
    f.bits = 16;
    f.compression = 3;
    f.extra.clear();
    for (std::uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) {
        le32(f.extra, m);
    }
    // 5-6-5 words: full scale, zero, and 1-bit-per-channel steps.
    for (std::uint16_t w : {0xFFFF, 0x0000, 0x0821, 0x8410}) {
        le16(f.pixels, w);
    }
    const Picture p = decodeBmp(f.bytes()).picture;
    EXPECT_EQ(p.pixel32(0, 0), kWhite);
    EXPECT_EQ(p.pixel32(1, 0), kBlack);
    EXPECT_EQ(p.pixel32(2, 0), makeRgb(8, 4, 8));        // (1 << 3) | (1 >> 2); 6 bits: 1 << 2
    EXPECT_EQ(p.pixel32(3, 0), makeRgb(132, 130, 132));  // 16 -> 128 | 4; 32 -> 128 | 2
}

TEST(BmpDecode, RefusesMalformedAndUnsupportedFiles) {
    const Forge good = [] {
        Forge f;
        f.palette = greys(2);
        f.colorsUsed = 2;
        f.pixels = {0, 1, 0, 1, 1, 0, 1, 0};
        return f;
    }();
    ASSERT_NO_THROW(decodeBmp(good.bytes()));
    auto with = [&](auto change) {
        Forge f = good;
        change(f);
        return f.bytes();
    };
    auto cut = [&](std::size_t size) {
        Bytes b = good.bytes();
        b.resize(size);
        return b;
    };
    auto rle8 = [&](Bytes stream, int width = 4, int height = 2) {
        return with([&](Forge& f) {
            f.compression = 1;
            f.width = width;
            f.height = height;
            f.pixels = stream;
        });
    };
    auto patched = [&](std::size_t offset, std::uint32_t value) {
        Bytes b = good.bytes();
        for (int i = 0; i < 4; ++i) {
            b[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
        return b;
    };
    Bytes wrongMagic = good.bytes();
    wrongMagic[0] = 'M';
    wrongMagic[1] = 'B';

    struct Case {
        const char* what;
        Bytes bytes;
        const char* reason;  // part of the message
    } cases[] = {
        {"empty", {}, "файл пуст"},
        {"wrong magic", wrongMagic, "BM"},
        {"only the magic", {'B', 'M'}, "обрывается в заголовке"},
        {"cut in the file header", cut(10), "обрывается в заголовке"},
        {"cut in the info header", cut(30), "обрывается в заголовке"},
        {"cut in the palette", cut(14 + 40 + 5), "обрывается"},
        {"cut in the pixels", cut(good.bytes().size() - 4), "обрывается"},
        {"header size unknown", with([](Forge& f) { f.headerSize = 20; }), "размер заголовка"},
        {"header size huge", patched(14, 0xFFFFFFF0), "размер заголовка"},
        {"width zero", with([](Forge& f) { f.width = 0; }), "ширина"},
        {"width negative", with([](Forge& f) { f.width = -4; }), "ширина"},
        {"width enormous", with([](Forge& f) { f.width = 0x7FFFFFFF; }), "ширина"},
        {"height zero", with([](Forge& f) { f.height = 0; }), "высота"},
        {"height most negative", with([](Forge& f) { f.height = INT32_MIN; }), "высота"},
        {"rows more than the file holds", with([](Forge& f) { f.height = 1 << 20; }), "обрывается"},
        {"width times height overflows 32 bits", with([](Forge& f) {
             f.width = 1 << 20;
             f.height = 1 << 20;
         }),
         "обрывается"},
        {"bit count 3", with([](Forge& f) { f.bits = 3; }), "глубина цвета 3"},
        {"bit count 0", with([](Forge& f) { f.bits = 0; }), "глубина цвета 0"},
        {"bit count 64", with([](Forge& f) { f.bits = 64; }), "глубина цвета 64"},
        {"JPEG inside", with([](Forge& f) { f.compression = 4; }), "BI_JPEG"},
        {"unknown compression", with([](Forge& f) { f.compression = 9; }), "сжатие 9"},
        {"RLE8 at 24 bits", with([](Forge& f) {
             f.compression = 1;
             f.bits = 24;
         }),
         "BI_RLE8"},
        {"bit fields at 8 bits", with([](Forge& f) { f.compression = 3; }), "BI_BITFIELDS"},
        {"RLE stored top-down", with([](Forge& f) {
             f.compression = 1;
             f.height = -2;
             f.pixels = {0, 1};
         }),
         "сверху вниз"},
        {"offset inside the headers", with([](Forge& f) { f.offBits = 20; }), "внутрь заголовка"},
        {"offset past the end", with([](Forge& f) { f.offBits = 5000; }), "за концом файла"},
        {"offset leaves no room for a palette", with([](Forge& f) { f.offBits = 14 + 40; }),
         "нет палитры"},
        {"bit field masks missing", with([](Forge& f) {
             f.bits = 32;
             f.compression = 3;
             f.palette.clear();
             f.pixels.clear();
         }),
         "маск"},
        {"bit field mask with a hole", with([](Forge& f) {
             f.bits = 16;
             f.compression = 3;
             f.palette.clear();
             f.extra = {0x0F, 0xF0, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};  // red 0xF00F
         }),
         "маски"},
        {"bit field mask wider than the pixel", with([](Forge& f) {
             f.bits = 16;
             f.compression = 3;
             f.palette.clear();
             f.extra = {0, 0, 0xFF, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
         }),
         "маски"},
        {"rle pixels after the last row", rle8({4, 1, 0, 0, 4, 1, 0, 0, 2, 1, 0, 1}), "пределы"},
        {"rle delta below the picture", rle8({0, 2, 0, 3, 0, 1}), "пределы"},
        {"rle delta past the right edge", rle8({0, 2, 5, 0, 0, 1}), "пределы"},
        {"rle absolute run cut", rle8({0, 4, 1, 2}), "обрываются"},
        {"rle delta cut", rle8({0, 2, 1}), "обрываются"},
        {"rle ends before the picture without end of bitmap", rle8({4, 1, 0, 0}), "обрываются"},
        {"rle odd trailing byte", rle8({4, 1, 0, 0, 4, 1, 0}), "обрываются"},
        {"rle picture far larger than its data", rle8({0, 1}, 2000, 2000), "слишком велик"},
        {"rle picture above the absolute limit", rle8(Bytes(70000, 0), 9000, 9000),
         "слишком велик"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            decodeBmp(c.bytes, "forged.bmp");
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("forged.bmp"), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

TEST(BmpRead, FileProblemsNameTheFile) {
    const std::filesystem::path dir(testing::TempDir());
    try {
        readBmpFile(dir / "velmora_missing.bmp");
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("velmora_missing.bmp"), std::string::npos);
    }
    EXPECT_THROW(readBmpFile(dir), Error);  // a folder
    const std::filesystem::path text = dir / "velmora_not_a_bitmap.bmp";
    std::ofstream(text) << "hello";
    try {
        readBmpFile(text);
        ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Файл " + text.string() +
                                             " не является точечным рисунком BMP: нет подписи "
                                             "«BM» в начале файла");
    }
    std::filesystem::remove(text);
}

}  // namespace
}  // namespace velmora
