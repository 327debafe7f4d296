// PNG through libpng. libpng reports a fatal error by longjmp back to the setjmp of the call that
// failed; the jump must not cross a C++ object that needs destroying. So every libpng call that
// can fail runs inside a small function holding only plain values, which turns the jump into a
// false return, and the C++ side around it owns the structures and buffers and throws.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "engine/core/big_buffer.h"
#include "engine/core/error.h"
#include "engine/formats/codecs.h"
#include "engine/formats/decode_bounds.h"
#include "engine/formats/sample_range.h"

namespace velmora {

namespace {

struct PngSession {
    png_structp png = nullptr;
    png_infop info = nullptr;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    std::string* output = nullptr;
    char message[256] = "";
};

// Our own reason, in the user's words; libpng's reasons are English and go in brackets.
constexpr char kFileEndsEarly[] = "файл обрывается раньше конца рисунка";

void pngError(png_structp png, png_const_charp text) {
    auto* s = static_cast<PngSession*>(png_get_error_ptr(png));
    if (s->message[0] == '\0') {
        std::snprintf(s->message, sizeof s->message, "%s", text);
    }
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep out, png_size_t count) {
    auto* s = static_cast<PngSession*>(png_get_io_ptr(png));
    if (count > s->size - s->pos) {
        png_error(png, kFileEndsEarly);
    }
    std::memcpy(out, s->data + s->pos, count);
    s->pos += count;
}

void pngWrite(png_structp png, png_bytep in, png_size_t count) {
    auto* s = static_cast<PngSession*>(png_get_io_ptr(png));
    // No exception may leave here through libpng: a failed append is a libpng error, raised
    // once the handler has ended.
    bool appended = true;
    try {
        s->output->append(reinterpret_cast<const char*>(in), count);
    } catch (...) {
        appended = false;
    }
    if (!appended) {
        png_error(png, "out of memory");
    }
}

void pngFlush(png_structp) {}

struct PngHeader {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    int channels = 0;
    std::size_t rowBytes = 0;
    png_uint_32 perMetreX = 0;  // pHYs, when it is in metres
    png_uint_32 perMetreY = 0;
};

// The functions below hold no C++ object with a destructor: a libpng error jumps back to their
// setjmp, and they return false.
bool readHeader(PngSession& s, PngHeader& h) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    png_set_read_fn(s.png, &s, pngRead);
    png_set_user_limits(s.png, static_cast<png_uint_32>(Picture::kMaxSide),
                        static_cast<png_uint_32>(Picture::kMaxSide));
    png_read_info(s.png, s.info);
    png_get_IHDR(s.png, s.info, &h.width, &h.height, &h.bitDepth, &h.colourType, &h.interlace,
                 nullptr, nullptr);
    int unit = PNG_RESOLUTION_UNKNOWN;
    png_uint_32 x = 0, y = 0;
    if (png_get_pHYs(s.png, s.info, &x, &y, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
        h.perMetreX = x;
        h.perMetreY = y;
    }
    // Samples of fewer than 8 bits stay packed, so 1-bit rows are copied as they are.
    if (h.interlace != PNG_INTERLACE_NONE) {
        png_set_interlace_handling(s.png);
    }
    png_read_update_info(s.png, s.info);
    h.channels = png_get_channels(s.png, s.info);
    h.rowBytes = png_get_rowbytes(s.png, s.info);
    return true;
}

bool readRows(PngSession& s, png_bytepp rows) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    png_read_image(s.png, rows);
    // Text chunks after the picture data join those before it.
    png_read_end(s.png, s.info);
    return true;
}

bool palette(PngSession& s, png_colorp* colours, int* count) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    *count = 0;
    return png_get_PLTE(s.png, s.info, colours, count) != 0;
}

class ReadSession {
public:
    ReadSession() {
        s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, pngError, pngWarning);
        if (s.png) {
            s.info = png_create_info_struct(s.png);
        }
        if (!s.png || !s.info) {
            png_destroy_read_struct(s.png ? &s.png : nullptr, nullptr, nullptr);
            throw std::bad_alloc();
        }
    }
    ~ReadSession() { png_destroy_read_struct(&s.png, &s.info, nullptr); }
    ReadSession(const ReadSession&) = delete;
    ReadSession& operator=(const ReadSession&) = delete;

    PngSession s;
};

[[noreturn]] void fail(const std::string& source, const PngSession& s) {
    std::string reason = "данные испорчены";
    if (std::strcmp(s.message, kFileEndsEarly) == 0) {
        reason = kFileEndsEarly;
    } else if (s.message[0]) {
        reason += " (" + std::string(s.message) + ")";
    }
    throw Error("Файл " + sourceName(source) + " не читается как рисунок PNG: " + reason);
}

// The record, from a text chunk of our key: UTF-8 in iTXt, Latin-1 in tEXt and zTXt.
std::string recordOf(const PngSession& s) {
    png_textp texts = nullptr;
    int count = 0;
    png_get_text(s.png, s.info, &texts, &count);
    for (int i = 0; i < count; ++i) {
        if (!texts[i].key || std::strcmp(texts[i].key, kRecordKey) != 0 || !texts[i].text) {
            continue;
        }
        const bool international = texts[i].compression == PNG_ITXT_COMPRESSION_NONE ||
                                   texts[i].compression == PNG_ITXT_COMPRESSION_zTXt;
        const std::size_t size = international ? texts[i].itxt_length : texts[i].text_length;
        const std::string_view text(texts[i].text, size);
        if (international) {
            return std::string(text);
        }
        std::string utf8;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x80) {
                utf8 += c;
            } else {
                utf8 += static_cast<char>(0xC0 | (byte >> 6));
                utf8 += static_cast<char>(0x80 | (byte & 0x3F));
            }
        }
        return utf8;
    }
    return {};
}

const char* colourName(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
            return "grey";
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return "grey+alpha";
        case PNG_COLOR_TYPE_PALETTE:
            return "palette";
        case PNG_COLOR_TYPE_RGB:
            return "RGB";
        case PNG_COLOR_TYPE_RGB_ALPHA:
            return "RGBA";
        default:
            return "other";
    }
}

// libpng reads a chunk other than the picture data whole into memory, at the length the file
// states (up to 2 GiB), before it finds that the file ends earlier. Every chunk up to IEND must
// lie within the file for the picture to be read at all, so a chunk running past the end is
// refused here, with the reason the reading would have ended with, before anything is allocated.
bool chunksLieWithinFile(std::span<const std::uint8_t> data) {
    constexpr std::size_t kSignature = 8, kHeader = 8, kCrc = 4;
    if (data.size() < kSignature || png_sig_cmp(data.data(), 0, kSignature) != 0) {
        return true;  // not a PNG: libpng says so itself
    }
    std::size_t pos = kSignature;
    while (data.size() - pos >= kHeader) {
        const std::uint8_t* p = data.data() + pos;
        const std::uint64_t length = (std::uint64_t{p[0]} << 24) | (std::uint64_t{p[1]} << 16) |
                                     (std::uint64_t{p[2]} << 8) | std::uint64_t{p[3]};
        if (length + kCrc > data.size() - pos - kHeader) {
            return false;
        }
        if (std::memcmp(p + 4, "IEND", 4) == 0) {
            return true;
        }
        pos += kHeader + length + kCrc;
    }
    return true;  // a cut chunk header: libpng stops at it on its own
}

}  // namespace

DecodedImage decodePng(std::span<const std::uint8_t> data, const std::string& source) {
    ReadSession session;
    PngSession& s = session.s;
    s.data = data.data();
    s.size = data.size();
    if (!chunksLieWithinFile(data)) {
        std::snprintf(s.message, sizeof s.message, "%s", kFileEndsEarly);
        fail(source, s);
    }
    PngHeader h;
    if (!readHeader(s, h)) {
        fail(source, s);
    }

    DecodedImage image;
    ImageFileInfo& info = image.info;
    info.kind = ImageFileKind::png;
    info.width = static_cast<int>(h.width);
    info.height = static_cast<int>(h.height);
    info.bitsPerSample = h.bitDepth;
    info.samplesPerPixel = h.channels;
    info.colour = colourName(h.colourType);
    info.compression = h.interlace != PNG_INTERLACE_NONE ? "Deflate, interlaced" : "Deflate";

    // Deflate gives at most about 1032 bytes for one, and a row costs its filter byte too.
    const bool colour =
        (h.colourType & PNG_COLOR_MASK_COLOR) && h.colourType != PNG_COLOR_TYPE_PALETTE;
    const PixelFormat format = colour            ? PixelFormat::pf32bit
                               : h.bitDepth == 1 ? PixelFormat::pf1bit
                                                 : PixelFormat::pf8bit;
    const std::uint64_t pictureBytes =
        static_cast<std::uint64_t>(Picture::strideFor(info.width, format)) * h.height;
    checkDecodeSize(sourceName(source), h.width, h.height,
                    static_cast<std::uint64_t>(h.rowBytes + 1) * h.height, pictureBytes,
                    data.size(), Expansion{1100});

    BigVector<std::uint8_t> raw(h.rowBytes * h.height);
    std::vector<png_bytep> rows(h.height);
    for (png_uint_32 y = 0; y < h.height; ++y) {
        rows[y] = raw.data() + static_cast<std::size_t>(y) * h.rowBytes;
    }
    if (!readRows(s, rows.data())) {
        fail(source, s);
    }
    if (h.perMetreX != 0) {
        info.pixelSize =
            pixelSizeOfResolution(h.perMetreX / 1000.0, h.perMetreY / 1000.0, "PNG pHYs, metre");
    }
    info.record = recordOf(s);

    const int w = info.width, ht = info.height;
    if (h.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp colours = nullptr;
        int count = 0;
        if (!palette(s, &colours, &count) || count <= 0) {
            fail(source, s);
        }
        std::vector<Rgb> entries(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            entries[i] = makeRgb(colours[i].red, colours[i].green, colours[i].blue);
        }
        if (h.bitDepth == 1) {
            // Black is particle: the darker entry becomes index 0. A one-entry palette has
            // every pixel in it.
            const Rgb second = entries.size() > 1 ? entries[1] : kBlack;
            const bool invert = greyOf(entries[0]) > greyOf(second);
            image.picture = Picture(w, ht, PixelFormat::pf1bit);
            mapBits(image.picture, raw.data(), h.rowBytes, invert);
            info.mapping = invert ? "1 bit: the lighter entry is white, bits inverted"
                                  : "1 bit: the darker entry is black";
            return image;
        }
        image.picture = Picture(w, ht, PixelFormat::pf8bit);
        const int bits = h.bitDepth;
        for (int y = 0; y < ht; ++y) {
            const std::uint8_t* in = rows[y];
            std::uint8_t* out = image.picture.scanLine(y);
            for (int x = 0; x < w; ++x) {
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                out[x] = static_cast<std::uint8_t>((in[bit / 8] >> (8 - bits - bit % 8)) &
                                                   ((1u << bits) - 1));
            }
        }
        image.picture.setPalette(std::move(entries));
        info.mapping = "palette kept";
        return image;
    }

    if (h.bitDepth == 16) {
        // PNG samples are big-endian.
        BigVector<std::uint16_t> wide(raw.size() / 2);
        for (std::size_t i = 0; i < wide.size(); ++i) {
            wide[i] = static_cast<std::uint16_t>((raw[2 * i] << 8) | raw[2 * i + 1]);
        }
        const std::size_t colours = colour ? 3 : 1;
        const SampleRange range = rangeOf(wide, 0, static_cast<std::size_t>(h.channels), colours);
        image.picture = Picture(w, ht, format);
        mapWideSamples(image.picture, wide, h.rowBytes / 2, static_cast<std::size_t>(h.channels),
                       colours, range.max);
        info.mapping = describeRange(range, "");
        return image;
    }

    image.picture = Picture(w, ht, format);
    if (colour) {
        mapColour8(image.picture, raw, h.rowBytes, static_cast<std::size_t>(h.channels));
        info.mapping = "as stored";
        return image;
    }
    if (h.bitDepth == 1) {
        mapBits(image.picture, raw.data(), h.rowBytes, false);
        info.mapping = "1 bit: 0 is black";
        return image;
    }
    // Grey of 2, 4 or 8 bits (alpha after it dropped), spread one to a byte.
    BigVector<std::uint8_t> levels(static_cast<std::size_t>(w) * ht);
    const int bits = h.bitDepth;
    for (int y = 0; y < ht; ++y) {
        const std::uint8_t* in = rows[y];
        for (int x = 0; x < w; ++x) {
            std::uint8_t v;
            if (bits == 8) {
                v = in[static_cast<std::size_t>(x) * h.channels];
            } else {
                const std::size_t bit = static_cast<std::size_t>(x) * bits;
                v = static_cast<std::uint8_t>((in[bit / 8] >> (8 - bits - bit % 8)) &
                                              ((1u << bits) - 1));
            }
            levels[static_cast<std::size_t>(y) * w + x] = v;
        }
    }
    mapNarrowGrey(image.picture, levels, static_cast<std::size_t>(w), bits, false);
    info.mapping = bits == 8 ? "as stored" : std::to_string(bits) + " bits scaled to 8";
    return image;
}

namespace {

struct PngLayout {
    int colourType = PNG_COLOR_TYPE_GRAY;
    int bitDepth = 8;
    std::vector<png_color> palette;
    png_uint_32 perMetreX = 0;  // pHYs; none when 0
    png_uint_32 perMetreY = 0;
    png_text record{};  // key empty when there is none
};

bool writeAll(PngSession& s, const PngLayout& layout, png_uint_32 width, png_uint_32 height,
              png_bytepp rows) {
    if (setjmp(png_jmpbuf(s.png))) {
        return false;
    }
    png_set_write_fn(s.png, &s, pngWrite, pngFlush);
    png_set_IHDR(s.png, s.info, width, height, layout.bitDepth, layout.colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty()) {
        png_set_PLTE(s.png, s.info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    }
    if (layout.perMetreX != 0) {
        png_set_pHYs(s.png, s.info, layout.perMetreX, layout.perMetreY, PNG_RESOLUTION_METER);
    }
    if (layout.record.key) {
        png_set_text(s.png, s.info, &layout.record, 1);
    }
    png_write_info(s.png, s.info);
    if (layout.colourType == PNG_COLOR_TYPE_RGB) {
        // Our rows are blue, green, red, reserved.
        png_set_bgr(s.png);
        png_set_filler(s.png, 0, PNG_FILLER_AFTER);
    }
    png_write_image(s.png, rows);
    png_write_end(s.png, nullptr);
    return true;
}

}  // namespace

std::string encodePng(const Picture& picture, const PictureMetadata& metadata) {
    if (picture.isEmpty()) {
        throw Error("Пустой рисунок нельзя записать в файл PNG");
    }
    PngLayout layout;
    const std::vector<Rgb>& palette = picture.palette();
    auto usePalette = [&](int entries) {
        layout.colourType = PNG_COLOR_TYPE_PALETTE;
        for (int i = 0; i < entries; ++i) {
            const Rgb c = i < static_cast<int>(palette.size()) ? palette[i] : kBlack;
            layout.palette.push_back(png_color{static_cast<png_byte>(redOf(c)),
                                               static_cast<png_byte>(greenOf(c)),
                                               static_cast<png_byte>(blueOf(c))});
        }
    };
    switch (picture.format()) {
        case PixelFormat::pf1bit:
            layout.bitDepth = 1;
            if (palette != std::vector<Rgb>{kBlack, kWhite}) {
                usePalette(2);
            }
            break;
        case PixelFormat::pf8bit: {
            bool ramp = palette.size() == 256;
            for (std::size_t i = 0; ramp && i < 256; ++i) {
                ramp = (palette[i] & 0xFFFFFFu) == makeRgb(int(i), int(i), int(i));
            }
            if (!ramp) {
                usePalette(256);
            }
            break;
        }
        case PixelFormat::pf32bit:
            layout.colourType = PNG_COLOR_TYPE_RGB;
            break;
    }
    // Whole pixels per metre up to 2^31 - 1: pixels under half a nanometre cannot be stated.
    const auto perMetre = [](double millimetres) { return std::round(1000.0 / millimetres); };
    if (metadata.pixelSize && isPlausiblePixelSize(*metadata.pixelSize) &&
        perMetre(metadata.pixelSize->x) <= 2147483647.0 &&
        perMetre(metadata.pixelSize->y) <= 2147483647.0) {
        layout.perMetreX = static_cast<png_uint_32>(perMetre(metadata.pixelSize->x));
        layout.perMetreY = static_cast<png_uint_32>(perMetre(metadata.pixelSize->y));
    }
    // UTF-8 text wants iTXt; before the picture data, where readers that stop early find it.
    std::string key = kRecordKey;
    std::string recordText = metadata.record;
    if (!recordText.empty()) {
        // A long record is compressed; readers unpack either form.
        layout.record.compression =
            recordText.size() > 4096 ? PNG_ITXT_COMPRESSION_zTXt : PNG_ITXT_COMPRESSION_NONE;
        layout.record.key = key.data();
        layout.record.text = recordText.data();
        layout.record.itxt_length = recordText.size();
        layout.record.lang = nullptr;
        layout.record.lang_key = nullptr;
    }
    std::string output;
    PngSession s;
    s.output = &output;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, pngError, pngWarning);
    if (s.png) {
        s.info = png_create_info_struct(s.png);
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(picture.height()));
    for (int y = 0; y < picture.height(); ++y) {
        rows[y] = const_cast<png_bytep>(picture.scanLine(y));
    }
    const bool written = s.png && s.info &&
                         writeAll(s, layout, static_cast<png_uint_32>(picture.width()),
                                  static_cast<png_uint_32>(picture.height()), rows.data());
    png_destroy_write_struct(s.png ? &s.png : nullptr, s.info ? &s.info : nullptr);
    if (!written) {
        throw Error(std::string("Не удается записать рисунок в PNG: ") +
                    (s.message[0] ? s.message : "нет памяти"));
    }
    return output;
}

}  // namespace velmora
