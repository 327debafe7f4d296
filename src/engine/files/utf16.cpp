// UTF-16 conversions.
#include "engine/files/utf16.h"

#include <cstdint>

namespace velmora {

namespace {

// U+FFFD replaces every unit or byte sequence that cannot be converted, in either direction, so
// neither conversion fails on bad input.
constexpr char32_t kReplacement = 0xFFFD;

// Encodes one code point as 1 to 4 bytes chosen by its range; the values passed in here never
// exceed 0x10FFFF, so the four-byte lead stays at most 0xF4.
void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Each 16-bit unit is written high byte first when bigEndian, low byte first otherwise. A code
// point above 0xFFFF becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose high ten bits
// 0x3D and low ten bits 0x200 give D83D DE00.
void appendUtf16(std::string& out, char32_t c, bool bigEndian) {
    const auto unit = [&](std::uint16_t u) {
        const char high = static_cast<char>(u >> 8);
        const char low = static_cast<char>(u & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    if (c < 0x10000) {
        unit(static_cast<std::uint16_t>(c));
    } else {
        c -= 0x10000;
        unit(static_cast<std::uint16_t>(0xD800 | (c >> 10)));
        unit(static_cast<std::uint16_t>(0xDC00 | (c & 0x3FF)));
    }
}

// Lies outside the Unicode range, so no decoded character can be mistaken for it.
constexpr char32_t kInvalid = 0xFFFFFFFF;

// The next character of UTF-8 text at `pos`, which moves past it; a malformed or overlong
// sequence or a surrogate gives kInvalid and moves by one byte.
char32_t nextUtf8(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t c = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
        least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
        least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
        least = 0x10000;
    } else {
        ++pos;
        return kInvalid;
    }
    // A sequence cut off by the end of the text is invalid; only its lead byte is consumed, so the
    // bytes after it are decoded on their own.
    if (pos + length > text.size()) {
        ++pos;
        return kInvalid;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            ++pos;
            return kInvalid;
        }
        c = (c << 6) | (byte(pos + i) & 0x3F);
    }
    // Rejects overlong forms (a value that fits in fewer bytes, as C0 80 for NUL), values beyond
    // U+10FFFF and encoded surrogates.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        ++pos;
        return kInvalid;
    }
    pos += length;
    return c;
}

}  // namespace

std::string utf8FromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const auto unitAt = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<std::uint16_t>(bigEndian ? (first << 8) | second
                                                    : (second << 8) | first);
    };
    std::size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const std::uint16_t unit = unitAt(i);
        // A high surrogate is combined only when a whole next unit exists and is a low surrogate;
        // otherwise it is replaced and the next unit is read on its own.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
            const std::uint16_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((char32_t{unit} - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        // Lone low surrogates and unpaired high surrogates both end up here as U+FFFD.
        appendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? kReplacement : char32_t{unit});
    }
    // An odd byte count leaves one byte that forms no unit; it becomes a single replacement
    // character.
    if (i < bytes.size()) {
        appendUtf8(out, kReplacement);
    }
    return out;
}

std::string utf16FromUtf8(std::string_view text, bool bigEndian) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t pos = 0; pos < text.size();) {
        const char32_t c = nextUtf8(text, pos);
        appendUtf16(out, c == kInvalid ? kReplacement : c, bigEndian);
    }
    return out;
}

// Validates by decoding: the first byte that starts no well-formed sequence ends the scan with
// false, and empty text counts as valid.
bool isValidUtf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        if (nextUtf8(text, pos) == kInvalid) {
            return false;
        }
    }
    return true;
}

}  // namespace velmora
