// Picture: a raster in one of the three pixel formats the program works with, laid out like a
// bottom-up-free DIB (rows top to bottom, each padded to 4 bytes) so a QImage can wrap it as is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/big_buffer.h"

namespace velmora {

// pf1bit: two-entry palette, index 0 black and 1 white in pictures we make; bits MSB first.
// pf8bit: one byte per pixel, an index into a palette of up to 256 entries.
// pf32bit: bytes blue, green, red, reserved; as a little-endian word 0x00RRGGBB when reserved is 0.
enum class PixelFormat : std::uint8_t { pf1bit, pf8bit, pf32bit };

// Palette entries and 32-bit pixels are words 0xXXRRGGBB (byte order blue, green, red, reserved).
using Rgb = std::uint32_t;

constexpr Rgb kBlack = 0x000000;
constexpr Rgb kWhite = 0xFFFFFF;

constexpr Rgb makeRgb(int r, int g, int b) {
    return (static_cast<Rgb>(r) << 16) | (static_cast<Rgb>(g) << 8) | static_cast<Rgb>(b);
}
constexpr int redOf(Rgb c) {
    return (c >> 16) & 0xFF;
}
constexpr int greenOf(Rgb c) {
    return (c >> 8) & 0xFF;
}
constexpr int blueOf(Rgb c) {
    return c & 0xFF;
}
// The grey level the program uses everywhere: (blue + green + red) div 3.
constexpr int greyOf(Rgb c) {
    return (blueOf(c) + greenOf(c) + redOf(c)) / 3;
}

int bitsPerPixel(PixelFormat format);
const char* formatName(PixelFormat format);

class Picture {
public:
    // Largest side we accept; keeps every row offset and cell count far from overflow.
    static constexpr int kMaxSide = 1 << 20;

    Picture() = default;
    // All bits zero. pf1bit gets the palette {black, white}, pf8bit a grey ramp.
    Picture(int width, int height, PixelFormat format);

    int width() const { return width_; }
    int height() const { return height_; }
    PixelFormat format() const { return format_; }
    bool isEmpty() const { return width_ == 0 || height_ == 0; }
    std::size_t stride() const { return stride_; }
    std::size_t byteCount() const { return bits_.size(); }

    std::uint8_t* bits() { return bits_.data(); }
    const std::uint8_t* bits() const { return bits_.data(); }
    std::uint8_t* scanLine(int y) { return bits_.data() + static_cast<std::size_t>(y) * stride_; }
    const std::uint8_t* scanLine(int y) const {
        return bits_.data() + static_cast<std::size_t>(y) * stride_;
    }

    const std::vector<Rgb>& palette() const { return palette_; }
    void setPalette(std::vector<Rgb> palette);

    // Palette index of an indexed pixel (pf1bit, pf8bit).
    int index(int x, int y) const;
    void setIndex(int x, int y, int index);
    // The pixel as a colour word: through the palette for indexed formats, the stored word for
    // pf32bit (reserved byte included).
    Rgb pixel(int x, int y) const;
    // pf32bit only: stores the word as is.
    void setPixel32(int x, int y, std::uint32_t value);
    std::uint32_t pixel32(int x, int y) const;

    // Sets every byte of the pixel data.
    void fillBytes(std::uint8_t value);

    // Gives the picture another size and format with that format's default palette. When the
    // pixel data keeps its byte count the memory is kept too, and so are the bytes in it: a
    // preview redrawn on every slider change writes into the same memory each time. The caller
    // writes every byte, row padding included.
    void reshape(int width, int height, PixelFormat format);

    static std::size_t strideFor(int width, PixelFormat format);

    bool operator==(const Picture& other) const = default;

private:
    int width_ = 0;
    int height_ = 0;
    PixelFormat format_ = PixelFormat::pf32bit;
    std::size_t stride_ = 0;
    BigVector<std::uint8_t> bits_;
    std::vector<Rgb> palette_;
};

}  // namespace velmora
