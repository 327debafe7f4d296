// Picture storage and pixel access.
#include "engine/picture/picture.h"

#include <cstring>
#include <string>

#include "engine/core/error.h"

namespace velmora {

int bitsPerPixel(PixelFormat format) {
    switch (format) {
        case PixelFormat::pf1bit:
            return 1;
        case PixelFormat::pf8bit:
            return 8;
        case PixelFormat::pf32bit:
            return 32;
    }
    return 32;
}

const char* formatName(PixelFormat format) {
    switch (format) {
        case PixelFormat::pf1bit:
            return "pf1bit";
        case PixelFormat::pf8bit:
            return "pf8bit";
        case PixelFormat::pf32bit:
            return "pf32bit";
    }
    return "pf32bit";
}

std::size_t Picture::strideFor(int width, PixelFormat format) {
    const std::size_t bits = static_cast<std::size_t>(width) * bitsPerPixel(format);
    return ((bits + 31) / 32) * 4;
}

namespace {

void checkSize(int width, int height) {
    if (width < 0 || height < 0 || width > Picture::kMaxSide || height > Picture::kMaxSide) {
        throw Error("Недопустимый размер изображения: " + std::to_string(width) + " x " +
                    std::to_string(height));
    }
}

std::vector<Rgb> defaultPalette(PixelFormat format) {
    std::vector<Rgb> palette;
    if (format == PixelFormat::pf1bit) {
        palette = {kBlack, kWhite};
    } else if (format == PixelFormat::pf8bit) {
        palette.resize(256);
        for (int i = 0; i < 256; ++i) {
            palette[i] = makeRgb(i, i, i);
        }
    }
    return palette;
}

}  // namespace

Picture::Picture(int width, int height, PixelFormat format) : format_(format) {
    checkSize(width, height);
    if (width == 0 || height == 0) {
        width = height = 0;
    }
    width_ = width;
    height_ = height;
    stride_ = strideFor(width, format);
    bits_.assign(stride_ * static_cast<std::size_t>(height), 0);
    palette_ = defaultPalette(format);
}

void Picture::reshape(int width, int height, PixelFormat format) {
    checkSize(width, height);
    if (width == 0 || height == 0) {
        width = height = 0;
    }
    const std::size_t stride = strideFor(width, format);
    const std::size_t bytes = stride * static_cast<std::size_t>(height);
    if (bytes != bits_.size()) {
        // A fresh buffer rather than a resized one: the old memory is given back at once.
        BigVector<std::uint8_t>(bytes, 0).swap(bits_);
    }
    width_ = width;
    height_ = height;
    format_ = format;
    stride_ = stride;
    palette_ = defaultPalette(format);
}

void Picture::setPalette(std::vector<Rgb> palette) {
    if (format_ == PixelFormat::pf32bit) {
        palette_.clear();
        return;
    }
    const std::size_t limit = format_ == PixelFormat::pf1bit ? 2 : 256;
    if (palette.size() > limit) {
        palette.resize(limit);
    }
    palette_ = std::move(palette);
}

int Picture::index(int x, int y) const {
    const std::uint8_t* row = scanLine(y);
    if (format_ == PixelFormat::pf1bit) {
        return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
    return row[x];
}

void Picture::setIndex(int x, int y, int index) {
    std::uint8_t* row = scanLine(y);
    if (format_ == PixelFormat::pf1bit) {
        const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
        if (index & 1) {
            row[x >> 3] |= mask;
        } else {
            row[x >> 3] &= static_cast<std::uint8_t>(~mask);
        }
    } else {
        row[x] = static_cast<std::uint8_t>(index);
    }
}

Rgb Picture::pixel(int x, int y) const {
    if (format_ == PixelFormat::pf32bit) {
        return pixel32(x, y);
    }
    const int i = index(x, y);
    // An index past the palette reads as black, as a DIB blit does.
    return i < static_cast<int>(palette_.size()) ? palette_[i] : kBlack;
}

void Picture::setPixel32(int x, int y, std::uint32_t value) {
    std::memcpy(scanLine(y) + static_cast<std::size_t>(x) * 4, &value, 4);
}

std::uint32_t Picture::pixel32(int x, int y) const {
    std::uint32_t value;
    std::memcpy(&value, scanLine(y) + static_cast<std::size_t>(x) * 4, 4);
    return value;
}

void Picture::fillBytes(std::uint8_t value) {
    std::memset(bits_.data(), value, bits_.size());
}

}  // namespace velmora
