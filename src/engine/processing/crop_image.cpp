// Cropping: the new picture is filled with background, then the part of the rectangle that lies
// inside the source is copied over it row by row.
#include "engine/processing/crop_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "engine/core/error.h"
#include "engine/core/memory_budget.h"

namespace velmora {

namespace {

// The palette entry a white background takes: white itself, else the brightest entry (the first of
// equals), so a picture with an unusual palette still gets its lightest colour in the margin.
int backgroundIndex(const Picture& picture) {
    const std::vector<Rgb>& palette = picture.palette();
    int best = 0;
    int bestGrey = -1;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Rgb colour = palette[i] & 0xFFFFFFu;
        if (colour == kWhite) {
            return static_cast<int>(i);
        }
        if (greyOf(colour) > bestGrey) {
            bestGrey = greyOf(colour);
            best = static_cast<int>(i);
        }
    }
    return best;
}

// Writes the background into every pixel of every row, leaving the row padding zero.
void fillBackground(Picture& picture, int index) {
    const int width = picture.width();
    for (int y = 0; y < picture.height(); ++y) {
        std::uint8_t* row = picture.scanLine(y);
        switch (picture.format()) {
            case PixelFormat::pf32bit: {
                const std::uint32_t white = kWhite;
                for (int x = 0; x < width; ++x) {
                    std::memcpy(row + static_cast<std::size_t>(x) * 4, &white, 4);
                }
                break;
            }
            case PixelFormat::pf8bit:
                std::memset(row, index, static_cast<std::size_t>(width));
                break;
            case PixelFormat::pf1bit:
                if (index == 1) {
                    std::memset(row, 0xFF, static_cast<std::size_t>(width / 8));
                    if (width % 8 != 0) {
                        row[width / 8] = static_cast<std::uint8_t>(0xFF00u >> (width % 8));
                    }
                }
                break;
        }
    }
}

// Copies `count` pixels of source row sy from column sx to column dx of destination row dy.
void copyPixels(const Picture& source, int sx, int sy, Picture& destination, int dx, int dy,
                int count) {
    const std::uint8_t* in = source.scanLine(sy);
    std::uint8_t* out = destination.scanLine(dy);
    switch (source.format()) {
        case PixelFormat::pf32bit:
            std::memcpy(out + static_cast<std::size_t>(dx) * 4,
                        in + static_cast<std::size_t>(sx) * 4, static_cast<std::size_t>(count) * 4);
            break;
        case PixelFormat::pf8bit:
            std::memcpy(out + dx, in + sx, static_cast<std::size_t>(count));
            break;
        case PixelFormat::pf1bit:
            for (int i = 0; i < count; ++i) {
                const int from = sx + i;
                const int to = dx + i;
                const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (to & 7));
                if ((in[from >> 3] >> (7 - (from & 7))) & 1) {
                    out[to >> 3] |= mask;
                } else {
                    out[to >> 3] &= static_cast<std::uint8_t>(~mask);
                }
            }
            break;
    }
}

}  // namespace

void CropImage(Picture& picture, int sx, int x, int sy, int y) {
    picture = croppedImage(picture, sx, x, sy, y);
}

Picture croppedImage(const Picture& picture, int sx, int x, int sy, int y) {
    // In 64 bits: corners from a scheme file may be as far apart as an int allows.
    const std::int64_t left = std::min(sx, x);
    const std::int64_t right = std::max(sx, x);
    const std::int64_t top = std::min(sy, y);
    const std::int64_t bottom = std::max(sy, y);
    const std::int64_t width = right - left;
    const std::int64_t height = bottom - top;
    if (width > Picture::kMaxSide || height > Picture::kMaxSide) {
        throw Error("Недопустимый размер изображения: " + std::to_string(width) + " x " +
                    std::to_string(height));
    }
    // The rectangle comes from the user or from a scheme, where a chain of steps can compound it
    // far past the source; it is weighed before it is taken.
    checkMemory(
        "Кадрирование: изображение " + std::to_string(width) + " x " + std::to_string(height),
        static_cast<std::uint64_t>(Picture::strideFor(static_cast<int>(width), picture.format())) *
            static_cast<std::uint64_t>(height));
    Picture result;
    try {
        result = Picture(static_cast<int>(width), static_cast<int>(height), picture.format());
    } catch (const std::bad_alloc&) {
        throw Error("Недостаточно памяти для изображения " + std::to_string(width) + " x " +
                    std::to_string(height) + ".");
    }
    result.setPalette(picture.palette());
    if (!result.isEmpty()) {
        fillBackground(result, backgroundIndex(picture));
        const std::int64_t x0 = std::max<std::int64_t>(left, 0);
        const std::int64_t x1 = std::min<std::int64_t>(right, picture.width());
        const std::int64_t y0 = std::max<std::int64_t>(top, 0);
        const std::int64_t y1 = std::min<std::int64_t>(bottom, picture.height());
        for (std::int64_t row = y0; row < y1 && x0 < x1; ++row) {
            copyPixels(picture, static_cast<int>(x0), static_cast<int>(row), result,
                       static_cast<int>(x0 - left), static_cast<int>(row - top),
                       static_cast<int>(x1 - x0));
        }
    }
    return result;
}

}  // namespace velmora
