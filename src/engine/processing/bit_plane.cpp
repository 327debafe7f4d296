// Bit planes: conversion from and to pf1bit pictures and the span-based region fill.
#include "engine/processing/bit_plane.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace velmora::detail {

namespace {

// Pixel rows store the first pixel in the top bit of the first byte, so a row read as big-endian
// words has the pixels in the same order as a plane word.
std::uint64_t loadBigEndian(const std::uint8_t* bytes, std::size_t count) {
    if (count >= 8) {
        std::uint64_t w;
        std::memcpy(&w, bytes, 8);
        if constexpr (std::endian::native == std::endian::little) {
            w = ((w & 0x00000000FFFFFFFFull) << 32) | ((w & 0xFFFFFFFF00000000ull) >> 32);
            w = ((w & 0x0000FFFF0000FFFFull) << 16) | ((w & 0xFFFF0000FFFF0000ull) >> 16);
            w = ((w & 0x00FF00FF00FF00FFull) << 8) | ((w & 0xFF00FF00FF00FF00ull) >> 8);
        }
        return w;
    }
    std::uint64_t w = 0;
    for (std::size_t k = 0; k < count; ++k) {
        w |= static_cast<std::uint64_t>(bytes[k]) << (56 - 8 * k);
    }
    return w;
}

void storeBigEndian(std::uint64_t w, std::uint8_t* bytes, std::size_t count) {
    if (count >= 8) {
        if constexpr (std::endian::native == std::endian::little) {
            w = ((w & 0x00000000FFFFFFFFull) << 32) | ((w & 0xFFFFFFFF00000000ull) >> 32);
            w = ((w & 0x0000FFFF0000FFFFull) << 16) | ((w & 0xFFFF0000FFFF0000ull) >> 16);
            w = ((w & 0x00FF00FF00FF00FFull) << 8) | ((w & 0xFF00FF00FF00FF00ull) >> 8);
        }
        std::memcpy(bytes, &w, 8);
        return;
    }
    for (std::size_t k = 0; k < count; ++k) {
        bytes[k] = static_cast<std::uint8_t>(w >> (56 - 8 * k));
    }
}

// First clear bit at or after x; the row's padding bits are clear, so this never passes the
// width (it returns the width when the row is set up to its very last word bit).
int runEnd(const std::uint64_t* row, std::size_t wordsPerRow, int x) {
    std::size_t i = static_cast<std::size_t>(x) >> 6;
    const std::uint64_t w = ~row[i] << (x & 63);
    if (w) {
        return x + std::countl_zero(w);
    }
    for (++i; i < wordsPerRow; ++i) {
        if (const std::uint64_t v = ~row[i]) {
            return static_cast<int>(i * 64) + std::countl_zero(v);
        }
    }
    return static_cast<int>(wordsPerRow * 64);
}

// First pixel of the run of set bits that ends at x (bit x set).
int runStart(const std::uint64_t* row, int x) {
    std::ptrdiff_t i = x >> 6;
    const std::uint64_t w = ~row[i] >> (63 - (x & 63));
    if (w) {
        return x - std::countr_zero(w) + 1;
    }
    for (--i; i >= 0; --i) {
        if (const std::uint64_t v = ~row[i]) {
            return static_cast<int>(i * 64 + 64) - std::countr_zero(v);
        }
    }
    return 0;
}

// First set bit in [x, last], or -1.
int nextSet(const std::uint64_t* row, int x, int last) {
    std::size_t i = static_cast<std::size_t>(x) >> 6;
    std::uint64_t w = row[i] << (x & 63);
    int found = -1;
    if (w) {
        found = x + std::countl_zero(w);
    } else {
        const std::size_t lastWord = static_cast<std::size_t>(last) >> 6;
        for (++i; i <= lastWord; ++i) {
            if (row[i]) {
                found = static_cast<int>(i * 64) + std::countl_zero(row[i]);
                break;
            }
        }
    }
    return found >= 0 && found <= last ? found : -1;
}

// Clears bits x0..x1 inclusive.
void clearRange(std::uint64_t* row, int x0, int x1) {
    const std::size_t i0 = static_cast<std::size_t>(x0) >> 6;
    const std::size_t i1 = static_cast<std::size_t>(x1) >> 6;
    const std::uint64_t head = ~std::uint64_t{0} >> (x0 & 63);         // bits from x0 on
    const std::uint64_t tail = ~std::uint64_t{0} << (63 - (x1 & 63));  // bits up to x1
    if (i0 == i1) {
        row[i0] &= ~(head & tail);
        return;
    }
    row[i0] &= ~head;
    for (std::size_t i = i0 + 1; i < i1; ++i) {
        row[i] = 0;
    }
    row[i1] &= ~tail;
}

}  // namespace

BitPlane::BitPlane(int width, int height)
    : width_(width),
      height_(height),
      wordsPerRow_((static_cast<std::size_t>(width) + 63) / 64),
      lastWordMask_(width % 64 == 0 ? ~std::uint64_t{0} : ~(~std::uint64_t{0} >> (width % 64))),
      words_(wordsPerRow_ * static_cast<std::size_t>(height), 0) {}

bool binaryPaletteOf(const Picture& picture, BinaryPalette& out) {
    if (picture.format() != PixelFormat::pf1bit) {
        return false;
    }
    Rgb colour[2];
    for (int i = 0; i < 2; ++i) {
        // A missing entry reads as black, as everywhere else.
        colour[i] = i < static_cast<int>(picture.palette().size())
                        ? picture.palette()[i] & 0xFFFFFFu
                        : kBlack;
    }
    if (colour[0] == kBlack && colour[1] == kWhite) {
        out = {0, 1};
        return true;
    }
    if (colour[0] == kWhite && colour[1] == kBlack) {
        out = {1, 0};
        return true;
    }
    return false;
}

BitPlane planeOfIndex(const Picture& pf1bit, int index) {
    BitPlane plane(pf1bit.width(), pf1bit.height());
    const std::size_t rowBytes = (static_cast<std::size_t>(pf1bit.width()) + 7) / 8;
    const std::uint64_t flip = index == 1 ? 0 : ~std::uint64_t{0};
    for (int y = 0; y < pf1bit.height(); ++y) {
        const std::uint8_t* in = pf1bit.scanLine(y);
        std::uint64_t* out = plane.row(y);
        for (std::size_t i = 0; i < plane.wordsPerRow(); ++i) {
            const std::size_t offset = i * 8;
            out[i] = loadBigEndian(in + offset, std::min<std::size_t>(8, rowBytes - offset)) ^ flip;
        }
        out[plane.wordsPerRow() - 1] &= plane.lastWordMask();
    }
    return plane;
}

void storePlane(const BitPlane& plane, int setIndex, Picture& pf1bit) {
    const std::size_t rowBytes = (static_cast<std::size_t>(plane.width()) + 7) / 8;
    const std::uint64_t flip = setIndex == 1 ? 0 : ~std::uint64_t{0};
    for (int y = 0; y < plane.height(); ++y) {
        const std::uint64_t* in = plane.row(y);
        std::uint8_t* out = pf1bit.scanLine(y);
        for (std::size_t i = 0; i < plane.wordsPerRow(); ++i) {
            std::uint64_t w = in[i] ^ flip;
            if (i + 1 == plane.wordsPerRow()) {
                w &= plane.lastWordMask();
            }
            const std::size_t offset = i * 8;
            storeBigEndian(w, out + offset, std::min<std::size_t>(8, rowBytes - offset));
        }
        std::memset(out + rowBytes, 0, pf1bit.stride() - rowBytes);
    }
}

Picture blackWhereSet(const BitPlane& plane) {
    Picture result(plane.width(), plane.height(), PixelFormat::pf1bit);
    if (!result.isEmpty()) {
        storePlane(plane, 0, result);
    }
    return result;
}

int nextSetBit(const BitPlane& plane, int y, int x) {
    if (x >= plane.width()) {
        return -1;
    }
    return nextSet(plane.row(y), x, plane.width() - 1);
}

std::int64_t clearRegion(BitPlane& plane, int x, int y, std::vector<std::pair<int, int>>& stack) {
    const std::size_t wordsPerRow = plane.wordsPerRow();
    std::int64_t count = 0;
    stack.clear();
    stack.emplace_back(x, y);
    // Each entry is a pixel of the region; the whole horizontal run through it is cleared at
    // once, and one entry is pushed for every run of the rows above and below that it touches.
    while (!stack.empty()) {
        const auto [sx, sy] = stack.back();
        stack.pop_back();
        std::uint64_t* row = plane.row(sy);
        if (!((row[sx >> 6] >> (63 - (sx & 63))) & 1)) {
            continue;  // reached already through another run
        }
        const int x0 = runStart(row, sx);
        const int x1 = runEnd(row, wordsPerRow, sx) - 1;
        clearRange(row, x0, x1);
        count += x1 - x0 + 1;
        for (const int ny : {sy - 1, sy + 1}) {
            if (ny < 0 || ny >= plane.height()) {
                continue;
            }
            const std::uint64_t* neighbour = plane.row(ny);
            int nx = x0;
            while (nx <= x1 && (nx = nextSet(neighbour, nx, x1)) >= 0) {
                stack.emplace_back(nx, ny);
                nx = runEnd(neighbour, wordsPerRow, nx);
            }
        }
    }
    return count;
}

}  // namespace velmora::detail
