// BMP decoding and encoding.
#include "engine/picture/bmp_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "engine/core/atomic_file.h"
#include "engine/core/error.h"
#include "engine/core/input_file.h"

namespace velmora {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiJpeg = 4;
constexpr std::uint32_t kBiPng = 5;
constexpr std::uint32_t kBiAlphaBitfields = 6;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kInfoHeaderSize = 40;

// An RLE stream may leave most of a picture unwritten (end-of-line, delta and end-of-bitmap
// skip pixels for free), so a few bytes can describe a huge picture. We take what real
// compressed micrographs need and no more: any picture up to 256 x 256, larger ones only with
// at least one byte of data per 1024 pixels (a blank row written as runs costs one byte per 127),
// and never above 64 megapixels.
constexpr std::uint64_t kRleFreePixels = 1u << 16;
constexpr std::uint64_t kRlePixelsPerByte = 1024;
constexpr std::uint64_t kRleMaxPixels = 1u << 26;

// The format's size fields are 32-bit; a longer file cannot be a BMP we could describe.
constexpr std::uint64_t kMaxFileSize = 0xFFFFFFFFull;

std::uint16_t u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t u32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t s32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(u32(p));
}

// Messages for the user, naming the file when we know it.
class Complaint {
public:
    explicit Complaint(const std::string& source) : source_(source) {}

    [[noreturn]] void malformed(const std::string& reason) const {
        throw Error((source_.empty() ? std::string("Данные не являются")
                                     : "Файл " + source_ + " не является") +
                    " точечным рисунком BMP: " + reason);
    }
    [[noreturn]] void unsupported(const std::string& reason) const {
        throw Error(
            (source_.empty() ? std::string("Рисунок BMP") : "Рисунок BMP в файле " + source_) +
            " не поддерживается: " + reason);
    }

private:
    const std::string& source_;
};

enum class HeaderKind { Core, Os2v2, Info, V2, V3, V4, V5 };

const char* headerName(HeaderKind kind) {
    switch (kind) {
        case HeaderKind::Core:
            return "BITMAPCOREHEADER";
        case HeaderKind::Os2v2:
            return "OS22XBITMAPHEADER";
        case HeaderKind::Info:
            return "BITMAPINFOHEADER";
        case HeaderKind::V2:
            return "BITMAPV2INFOHEADER";
        case HeaderKind::V3:
            return "BITMAPV3INFOHEADER";
        case HeaderKind::V4:
            return "BITMAPV4HEADER";
        case HeaderKind::V5:
            return "BITMAPV5HEADER";
    }
    return "";
}

bool headerKindForSize(std::uint32_t size, HeaderKind& kind) {
    switch (size) {
        case 12:
            kind = HeaderKind::Core;
            return true;
        case 16:  // OS/2 2.x allows its header cut short after the bit count
        case 64:
            kind = HeaderKind::Os2v2;
            return true;
        case 40:
            kind = HeaderKind::Info;
            return true;
        case 52:
            kind = HeaderKind::V2;
            return true;
        case 56:
            kind = HeaderKind::V3;
            return true;
        case 108:
            kind = HeaderKind::V4;
            return true;
        case 124:
            kind = HeaderKind::V5;
            return true;
        default:
            return false;
    }
}

std::string compressionName(std::uint32_t compression, bool os2) {
    if (os2 && compression == 3) {
        return "Huffman 1D";
    }
    if (os2 && compression == 4) {
        return "RLE24";
    }
    switch (compression) {
        case kBiRgb:
            return "BI_RGB";
        case kBiRle8:
            return "BI_RLE8";
        case kBiRle4:
            return "BI_RLE4";
        case kBiBitfields:
            return "BI_BITFIELDS";
        case kBiJpeg:
            return "BI_JPEG";
        case kBiPng:
            return "BI_PNG";
        case kBiAlphaBitfields:
            return "BI_ALPHABITFIELDS";
        case 11:
            return "BI_CMYK";
        case 12:
            return "BI_CMYKRLE8";
        case 13:
            return "BI_CMYKRLE4";
        default:
            return std::to_string(compression);
    }
}

// One colour channel of a bit-field pixel, scaled to 8 bits with zero and full scale kept.
// Narrow channels repeat their bits downwards (5 bits: (v << 3) | (v >> 2)), wide ones are
// scaled by 255 / (2^bits - 1) rounding down; both as ImageMagick reads them.
class Channel {
public:
    // False when the mask's bits are not contiguous.
    bool assign(std::uint32_t mask) {
        mask_ = mask;
        bits_ = 0;
        shift_ = 0;
        if (mask == 0) {
            return true;
        }
        shift_ = std::countr_zero(mask);
        const std::uint32_t value = mask >> shift_;
        if ((value & (value + 1)) != 0) {
            return false;
        }
        bits_ = std::popcount(value);
        if (bits_ <= 8) {
            for (std::uint32_t v = 0; v < (1u << bits_); ++v) {
                std::uint32_t wide = 0;
                int filled = 0;
                while (filled < 8) {
                    wide = (wide << bits_) | v;
                    filled += bits_;
                }
                lut_[v] = static_cast<std::uint8_t>(wide >> (filled - 8));
            }
        }
        return true;
    }

    std::uint32_t mask() const { return mask_; }

    std::uint32_t operator()(std::uint32_t pixel) const {
        if (bits_ == 0) {
            return 0;
        }
        const std::uint32_t v = (pixel & mask_) >> shift_;
        if (bits_ <= 8) {
            return lut_[v];
        }
        return static_cast<std::uint32_t>(std::uint64_t{v} * 255 /
                                          ((std::uint64_t{1} << bits_) - 1));
    }

private:
    std::uint32_t mask_ = 0;
    int shift_ = 0;
    int bits_ = 0;
    std::array<std::uint8_t, 256> lut_{};
};

// Everything the headers say, before any pixel is looked at.
struct Layout {
    HeaderKind kind = HeaderKind::Info;
    std::uint32_t headerSize = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;  // as stored: negative means top-down
    int bits = 0;
    std::uint32_t compression = kBiRgb;
    std::uint32_t colorsUsed = 0;
    std::array<std::uint32_t, 3> masks{};  // red, green, blue
};

Layout readHeaders(std::span<const std::uint8_t> data, const Complaint& complaint) {
    const std::uint8_t* d = data.data();
    const std::size_t size = data.size();
    if (size < 2 || d[0] != 'B' || d[1] != 'M') {
        complaint.malformed(size == 0 ? "файл пуст" : "нет подписи «BM» в начале файла");
    }
    if (size < kFileHeaderSize + 4) {
        complaint.malformed("файл обрывается в заголовке");
    }
    Layout layout;
    layout.headerSize = u32(d + kFileHeaderSize);
    if (!headerKindForSize(layout.headerSize, layout.kind)) {
        complaint.malformed("неизвестный размер заголовка " + std::to_string(layout.headerSize) +
                            " байт");
    }
    if (size < kFileHeaderSize + layout.headerSize) {
        complaint.malformed("файл обрывается в заголовке");
    }
    const std::uint8_t* h = d + kFileHeaderSize;
    if (layout.kind == HeaderKind::Core) {
        layout.width = u16(h + 4);
        layout.height = u16(h + 6);
        layout.bits = u16(h + 10);
        return layout;
    }
    layout.width = s32(h + 4);
    layout.height = s32(h + 8);
    layout.bits = u16(h + 14);
    if (layout.headerSize >= kInfoHeaderSize) {
        layout.compression = u32(h + 16);
        layout.colorsUsed = u32(h + 32);
    }
    if (layout.headerSize >= 52 && layout.kind != HeaderKind::Os2v2) {
        layout.masks = {u32(h + 40), u32(h + 44), u32(h + 48)};
    }
    return layout;
}

// Indexed pixel x of a packed row of 1, 2, 4 or 8 bits per pixel.
int indexAt(const std::uint8_t* row, int x, int bits) {
    switch (bits) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 2:
            return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
        case 4:
            return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
        default:
            return row[x];
    }
}

void store32(std::uint8_t* row, int x, std::uint32_t value) {
    std::memcpy(row + static_cast<std::size_t>(x) * 4, &value, 4);
}

// Clears the bits after the last pixel of a 1-bit row, so that equal pictures compare equal.
void clearTail1bit(std::uint8_t* row, int width) {
    if (width & 7) {
        row[(width - 1) >> 3] &= static_cast<std::uint8_t>(0xFF00u >> (width & 7));
    }
}

struct Decoder {
    Decoder(std::span<const std::uint8_t> bytes, const Complaint& complaint_)
        : data(bytes), complaint(complaint_), layout(readHeaders(bytes, complaint_)) {}

    std::span<const std::uint8_t> data;
    const Complaint& complaint;
    Layout layout;
    int width = 0;
    int height = 0;
    bool topDown = false;
    std::size_t pixelStart = 0;
    std::vector<Rgb> palette;  // reserved bytes cleared
    std::array<Channel, 3> channels;

    // Picture row of the n-th row stored in the file.
    int pictureRow(int n) const { return topDown ? n : height - 1 - n; }

    // Colour words of the palette for every possible index; black past the end of the palette.
    std::array<std::uint32_t, 256> paletteLut() const {
        std::array<std::uint32_t, 256> lut{};
        std::copy(palette.begin(), palette.end(), lut.begin());
        return lut;
    }

    Picture uncompressed() const {
        const int bits = layout.bits;
        const std::uint64_t rowBits = static_cast<std::uint64_t>(width) * bits;
        const std::uint64_t fileStride = (rowBits + 31) / 32 * 4;
        const std::uint64_t rowBytes = (rowBits + 7) / 8;
        // The last row may lack its padding: some writers stop right after the last pixel.
        const std::uint64_t needed =
            (static_cast<std::uint64_t>(height) - 1) * fileStride + rowBytes;
        const std::uint64_t available = data.size() - pixelStart;
        if (available < needed) {
            complaint.malformed("файл обрывается: для точек рисунка " + std::to_string(width) +
                                "x" + std::to_string(height) + " нужно " + std::to_string(needed) +
                                " байт, а в файле " + std::to_string(available));
        }
        const std::uint8_t* base = data.data() + pixelStart;
        auto fileRow = [&](int n) { return base + static_cast<std::size_t>(n) * fileStride; };

        if (bits == 1 || bits == 8) {
            Picture picture(width, height, bits == 1 ? PixelFormat::pf1bit : PixelFormat::pf8bit);
            picture.setPalette(palette);
            for (int n = 0; n < height; ++n) {
                std::uint8_t* out = picture.scanLine(pictureRow(n));
                std::memcpy(out, fileRow(n), rowBytes);
                if (bits == 1) {
                    clearTail1bit(out, width);
                }
            }
            return picture;
        }

        Picture picture(width, height, PixelFormat::pf32bit);
        if (bits == 2 || bits == 4) {
            const auto lut = paletteLut();
            for (int n = 0; n < height; ++n) {
                const std::uint8_t* in = fileRow(n);
                std::uint8_t* out = picture.scanLine(pictureRow(n));
                for (int x = 0; x < width; ++x) {
                    store32(out, x, lut[indexAt(in, x, bits)]);
                }
            }
        } else if (bits == 24 || (bits == 32 && layout.compression == kBiRgb)) {
            const int step = bits / 8;
            for (int n = 0; n < height; ++n) {
                const std::uint8_t* in = fileRow(n);
                std::uint8_t* out = picture.scanLine(pictureRow(n));
                for (int x = 0; x < width; ++x, in += step, out += 4) {
                    out[0] = in[0];
                    out[1] = in[1];
                    out[2] = in[2];
                    out[3] = 0;  // alpha or padding in the file; black must stay the value 0
                }
            }
        } else {  // 16 bits, or 32 with bit fields
            const int step = bits / 8;
            for (int n = 0; n < height; ++n) {
                const std::uint8_t* in = fileRow(n);
                std::uint8_t* out = picture.scanLine(pictureRow(n));
                for (int x = 0; x < width; ++x, in += step) {
                    const std::uint32_t pixel = step == 2 ? u16(in) : u32(in);
                    store32(out, x,
                            (channels[0](pixel) << 16) | (channels[1](pixel) << 8) |
                                channels[2](pixel));
                }
            }
        }
        return picture;
    }

    // RLE8 and RLE4, always bottom-up. Pixels the stream does not reach stay index 0.
    Picture runLength() const {
        const bool rle8 = layout.compression == kBiRle8;
        const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
        const std::uint64_t encoded = data.size() - pixelStart;
        if (pixels > kRleMaxPixels ||
            pixels > std::max(kRleFreePixels, encoded * kRlePixelsPerByte)) {
            complaint.malformed("сжатый рисунок " + std::to_string(width) + "x" +
                                std::to_string(height) + " слишком велик для " +
                                std::to_string(encoded) + " байт сжатых данных");
        }
        BigVector<std::uint8_t> indices(pixels, 0);  // bottom row first, as the stream goes

        const std::uint8_t* d = data.data();
        const std::size_t end = data.size();
        std::size_t p = pixelStart;
        int x = 0;
        int y = 0;
        auto pastPicture = [&] { complaint.malformed("сжатые данные выходят за пределы рисунка"); };
        // A run that overshoots the right edge is clipped there: writers that pack RLE4 runs in
        // whole bytes do that on odd widths.
        auto put = [&](int index) {
            if (x < width) {
                indices[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(index);
                ++x;
            }
        };
        for (;;) {
            if (end - p < 2) {
                // Some writers omit the end-of-bitmap mark; accept that once every row is done.
                const bool complete = y >= height || (y == height - 1 && x >= width);
                if (p == end && complete) {
                    break;
                }
                complaint.malformed("сжатые данные обрываются");
            }
            const int count = d[p];
            const int value = d[p + 1];
            p += 2;
            if (count > 0) {
                if (y >= height) {
                    pastPicture();
                }
                for (int i = 0; i < count && x < width; ++i) {
                    put(rle8 ? value : ((i & 1) ? value & 15 : value >> 4));
                }
                continue;
            }
            if (value == 0) {  // end of line
                x = 0;
                y = std::min(y + 1, height);
            } else if (value == 1) {  // end of bitmap
                break;
            } else if (value == 2) {  // delta
                if (end - p < 2) {
                    complaint.malformed("сжатые данные обрываются");
                }
                x += d[p];
                y += d[p + 1];
                p += 2;
                if (x > width || y > height) {
                    pastPicture();
                }
            } else {  // absolute run of `value` pixels, padded to a 16-bit boundary
                const std::size_t bytes = rle8 ? value : (value + 1) / 2;
                if (end - p < bytes) {
                    complaint.malformed("сжатые данные обрываются");
                }
                if (y >= height) {
                    pastPicture();
                }
                for (int i = 0; i < value && x < width; ++i) {
                    put(rle8 ? d[p + i] : ((i & 1) ? d[p + i / 2] & 15 : d[p + i / 2] >> 4));
                }
                p += std::min(end - p, (bytes + 1) & ~std::size_t{1});
            }
        }

        if (rle8) {
            Picture picture(width, height, PixelFormat::pf8bit);
            picture.setPalette(palette);
            for (int n = 0; n < height; ++n) {
                std::memcpy(picture.scanLine(pictureRow(n)),
                            indices.data() + static_cast<std::size_t>(n) * width, width);
            }
            return picture;
        }
        Picture picture(width, height, PixelFormat::pf32bit);
        const auto lut = paletteLut();
        for (int n = 0; n < height; ++n) {
            const std::uint8_t* in = indices.data() + static_cast<std::size_t>(n) * width;
            std::uint8_t* out = picture.scanLine(pictureRow(n));
            for (int xx = 0; xx < width; ++xx) {
                store32(out, xx, lut[in[xx]]);
            }
        }
        return picture;
    }
};

void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

BmpImage decodeBmp(std::span<const std::uint8_t> data, const std::string& source) {
    const Complaint complaint(source);
    if (data.size() > kMaxFileSize) {
        complaint.malformed("файл больше 4 ГБ");
    }
    Decoder dec(data, complaint);
    const Layout& layout = dec.layout;
    const bool os2 = layout.kind == HeaderKind::Os2v2;

    BmpImage result;
    result.info.header = headerName(layout.kind);
    result.info.bitsPerPixel = layout.bits;
    result.info.compression = compressionName(layout.compression, os2);

    // What we can decode at all.
    const std::uint32_t c = layout.compression;
    const bool known = c == kBiRgb || c == kBiRle8 || c == kBiRle4 ||
                       (!os2 && (c == kBiBitfields || c == kBiAlphaBitfields));
    if (!known) {
        dec.complaint.unsupported("сжатие " + result.info.compression);
    }
    const int bits = layout.bits;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 &&
        bits != 32) {
        complaint.unsupported("глубина цвета " + std::to_string(bits) + " бит на точку");
    }
    const bool rle = c == kBiRle8 || c == kBiRle4;
    const bool bitfields = c == kBiBitfields || c == kBiAlphaBitfields;
    if ((c == kBiRle8 && bits != 8) || (c == kBiRle4 && bits != 4) ||
        (bitfields && bits != 16 && bits != 32)) {
        complaint.malformed("сжатие " + result.info.compression + " при глубине цвета " +
                            std::to_string(bits) + " бит на точку");
    }

    // Size and row order.
    if (layout.width <= 0 || layout.width > Picture::kMaxSide) {
        complaint.malformed("недопустимая ширина " + std::to_string(layout.width));
    }
    if (layout.height == 0 || layout.height < -Picture::kMaxSide ||
        layout.height > Picture::kMaxSide) {
        complaint.malformed("недопустимая высота " + std::to_string(layout.height));
    }
    dec.width = static_cast<int>(layout.width);
    dec.topDown = layout.height < 0;
    dec.height = static_cast<int>(dec.topDown ? -layout.height : layout.height);
    if (dec.topDown && rle) {
        complaint.malformed("сжатый рисунок записан сверху вниз (отрицательная высота)");
    }
    result.info.width = dec.width;
    result.info.height = dec.height;
    result.info.topDown = dec.topDown;

    // Bit-field masks follow a BITMAPINFOHEADER; later headers carry them inside.
    const std::size_t size = data.size();
    std::size_t headersEnd = kFileHeaderSize + layout.headerSize;
    std::array<std::uint32_t, 3> masks = layout.masks;
    if (bitfields && layout.kind == HeaderKind::Info) {
        const std::size_t maskBytes = c == kBiAlphaBitfields ? 16 : 12;
        if (size < headersEnd + maskBytes) {
            complaint.malformed("файл обрывается в масках цветов");
        }
        for (int i = 0; i < 3; ++i) {
            masks[i] = u32(data.data() + headersEnd + 4 * i);
        }
        headersEnd += maskBytes;
    }
    if (!bitfields || (masks[0] == 0 && masks[1] == 0 && masks[2] == 0)) {
        // BI_RGB layouts (and bit fields left all zero, which readers take the same way).
        masks = bits == 16 ? std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F}
                           : std::array<std::uint32_t, 3>{0xFF0000, 0x00FF00, 0x0000FF};
    }
    if (bits == 16 || bits == 32) {
        for (int i = 0; i < 3; ++i) {
            const bool fits = bits == 32 || masks[i] <= 0xFFFF;
            if (!dec.channels[i].assign(masks[i]) || !fits) {
                complaint.malformed("неверные маски цветов");
            }
        }
    }

    // Where the pixels start. A zero offset is taken as "right after the colour table", as
    // other readers do; any other offset that points into the headers is a lie.
    const std::uint32_t offBits = u32(data.data() + 10);
    if (offBits != 0 && offBits < headersEnd) {
        complaint.malformed("смещение данных точек " + std::to_string(offBits) +
                            " указывает внутрь заголовка");
    }
    const std::size_t entrySize = layout.kind == HeaderKind::Core ? 3 : 4;
    std::uint64_t tableEntries = 0;
    if (bits <= 8) {
        const std::uint64_t full = 1u << bits;
        tableEntries =
            layout.colorsUsed != 0 ? std::min<std::uint64_t>(layout.colorsUsed, full) : full;
        // A colour table longer than the room before the pixels is cut to what fits there.
        if (offBits != 0 && headersEnd + tableEntries * entrySize > offBits) {
            tableEntries = (offBits - headersEnd) / entrySize;
        }
        if (tableEntries == 0) {
            complaint.malformed("нет палитры");
        }
        if (headersEnd + tableEntries * entrySize > size) {
            complaint.malformed("файл обрывается в палитре");
        }
        dec.palette.resize(tableEntries);
        for (std::size_t i = 0; i < tableEntries; ++i) {
            const std::uint8_t* e = data.data() + headersEnd + i * entrySize;
            dec.palette[i] = makeRgb(e[2], e[1], e[0]);
        }
        result.info.paletteSize = static_cast<int>(tableEntries);
        // pf1bit always has two entries; a missing second one reads black either way.
        if (bits == 1 && dec.palette.size() < 2) {
            dec.palette.resize(2, kBlack);
        }
    } else if (offBits == 0) {
        // A colour table of a true-colour picture only helps a palette device; skip it.
        tableEntries = std::min<std::uint64_t>(layout.colorsUsed, size);
    }
    if (offBits > size) {
        complaint.malformed("смещение данных точек " + std::to_string(offBits) +
                            " за концом файла (" + std::to_string(size) + " байт)");
    }
    const std::uint64_t pixelStart = offBits != 0 ? offBits : headersEnd + tableEntries * entrySize;
    if (pixelStart > size) {
        complaint.malformed("файл обрывается перед данными точек");
    }
    dec.pixelStart = static_cast<std::size_t>(pixelStart);

    result.picture = rle ? dec.runLength() : dec.uncompressed();
    return result;
}

BmpImage readBmpFile(const std::filesystem::path& path) {
    InputFile file(path);
    if (file.size() > kMaxFileSize) {
        Complaint(path.string()).malformed("файл больше 4 ГБ");
    }
    BigVector<std::uint8_t> bytes(static_cast<std::size_t>(file.size()));
    // A file that shrank under us is decoded as far as it goes.
    bytes.resize(file.read(bytes.data(), bytes.size()));
    return decodeBmp(bytes, path.string());
}

int depthToKeep(PixelFormat format, int fileBits) {
    if (fileBits == 24 && format == PixelFormat::pf32bit) {
        return 24;
    }
    return bitsPerPixel(format);
}

std::string encodeBmp(const Picture& picture, int fileBits) {
    if (picture.isEmpty()) {
        throw Error("Пустой рисунок нельзя записать в файл BMP");
    }
    const int ownBits = bitsPerPixel(picture.format());
    if (fileBits != 0 && depthToKeep(picture.format(), fileBits) != fileBits) {
        throw Error("Рисунок " + std::string(formatName(picture.format())) +
                    " нельзя записать в файл BMP с " + std::to_string(fileBits) + " бит на точку");
    }
    const int bits = fileBits != 0 ? fileBits : ownBits;
    const std::size_t paletteEntries =
        picture.format() == PixelFormat::pf1bit ? 2
        : picture.format() == PixelFormat::pf8bit
            ? std::clamp<std::size_t>(picture.palette().size(), 1, 256)
            : 0;
    // The file's rows, padded to 4 bytes; for 24 bits narrower than the picture's own.
    const std::size_t stride = (static_cast<std::size_t>(picture.width()) * bits + 31) / 32 * 4;
    const std::uint64_t imageSize = static_cast<std::uint64_t>(stride) * picture.height();
    const std::uint64_t offBits = kFileHeaderSize + kInfoHeaderSize + 4 * paletteEntries;
    const std::uint64_t fileSize = offBits + imageSize;
    if (fileSize > kMaxFileSize) {
        throw Error("Рисунок " + std::to_string(picture.width()) + "x" +
                    std::to_string(picture.height()) + " слишком велик для файла BMP");
    }

    std::string out;
    out.reserve(static_cast<std::size_t>(fileSize));
    out += "BM";
    put32(out, static_cast<std::uint32_t>(fileSize));
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(offBits));
    put32(out, kInfoHeaderSize);
    put32(out, static_cast<std::uint32_t>(picture.width()));
    put32(out, static_cast<std::uint32_t>(picture.height()));  // positive: bottom-up
    put16(out, 1);
    put16(out, static_cast<std::uint32_t>(bits));
    put32(out, kBiRgb);
    put32(out, static_cast<std::uint32_t>(imageSize));
    put32(out, 2835);  // 72 dots per inch
    put32(out, 2835);
    put32(out, static_cast<std::uint32_t>(paletteEntries));
    put32(out, 0);
    for (std::size_t i = 0; i < paletteEntries; ++i) {
        const Rgb c = i < picture.palette().size() ? picture.palette()[i] : kBlack;
        put32(out, c & 0xFFFFFF);
    }

    const std::size_t rowBytes = (static_cast<std::size_t>(picture.width()) * bits + 7) / 8;
    std::string row(stride, '\0');
    for (int y = picture.height() - 1; y >= 0; --y) {
        if (bits == 24) {
            const std::uint8_t* in = picture.scanLine(y);
            auto* to = reinterpret_cast<std::uint8_t*>(row.data());
            for (int x = 0; x < picture.width(); ++x, in += 4, to += 3) {
                to[0] = in[0];
                to[1] = in[1];
                to[2] = in[2];
            }
        } else {
            std::memcpy(row.data(), picture.scanLine(y), rowBytes);
        }
        if (bits == 1) {
            clearTail1bit(reinterpret_cast<std::uint8_t*>(row.data()), picture.width());
        }
        out += row;
    }
    return out;
}

void writeBmpFile(const std::filesystem::path& path, const Picture& picture, int fileBits) {
    writeFileAtomically(path, encodeBmp(picture, fileBits));
}

}  // namespace velmora
