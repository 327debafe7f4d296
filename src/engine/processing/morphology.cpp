// Morphology: a word-parallel path for black-and-white pf1bit pictures and a cell-by-cell path
// for everything else.
#include "engine/processing/morphology.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/error.h"
#include "engine/picture/convert.h"
#include "engine/processing/bit_plane.h"

namespace velmora {

namespace {

using detail::BitPlane;

// One step of GrowColour; returns whether any cell changed. Reads of the row above come from a
// saved copy (it was already written), the row below is still untouched.
bool growStep(int rowCount, int colCount, const CellGrid& rows, std::int32_t key,
              std::vector<std::int32_t>& above, std::vector<std::int32_t>& current) {
    bool changed = false;
    const std::size_t bytes = static_cast<std::size_t>(colCount) * sizeof(std::int32_t);
    for (int r = 0; r < rowCount; ++r) {
        std::int32_t* row = rows.row(r);
        std::memcpy(current.data(), row, bytes);
        const std::int32_t* below = r + 1 < rowCount ? rows.row(r + 1) : nullptr;
        for (int c = 0; c < colCount; ++c) {
            if (current[c] == key) {
                continue;
            }
            const bool grows = (c > 0 && current[c - 1] == key) ||
                               (c + 1 < colCount && current[c + 1] == key) ||
                               (r > 0 && above[c] == key) || (below && below[c] == key);
            if (grows) {
                row[c] = key;
                changed = true;
            }
        }
        above.swap(current);
    }
    return changed;
}

void checkGrid(int rowCount, int colCount, const CellGrid& rows) {
    if (rowCount < 0 || colCount < 0 || rowCount > rows.rowCount || colCount > rows.colCount) {
        throw Error("GrowColour: " + std::to_string(rowCount) + " x " + std::to_string(colCount) +
                    " cells asked of a smaller table");
    }
}

// The plus-shaped dilation of the set bits of `in` into `out`; outside the picture nothing is set.
// Returns whether out differs from in.
bool growSetBits(const BitPlane& in, BitPlane& out) {
    const std::size_t n = in.wordsPerRow();
    const std::uint64_t lastMask = in.lastWordMask();
    std::uint64_t changed = 0;
    for (int y = 0; y < in.height(); ++y) {
        const std::uint64_t* c = in.row(y);
        const std::uint64_t* up = y > 0 ? in.row(y - 1) : nullptr;
        const std::uint64_t* down = y + 1 < in.height() ? in.row(y + 1) : nullptr;
        std::uint64_t* o = out.row(y);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t prev = i > 0 ? c[i - 1] : 0;
            const std::uint64_t next = i + 1 < n ? c[i + 1] : 0;
            // Pixel x takes pixel x - 1 from one bit higher and pixel x + 1 from one bit lower.
            std::uint64_t v = c[i] | (c[i] >> 1) | (prev << 63) | (c[i] << 1) | (next >> 63);
            if (up) {
                v |= up[i];
            }
            if (down) {
                v |= down[i];
            }
            if (i + 1 == n) {
                v &= lastMask;
            }
            changed |= v ^ c[i];
            o[i] = v;
        }
    }
    return changed != 0;
}

// The complement: a set bit stays set only when its four neighbours are set; outside the picture
// counts as set, so nothing is cleared from beyond the border.
bool shrinkSetBits(const BitPlane& in, BitPlane& out) {
    const std::size_t n = in.wordsPerRow();
    const std::uint64_t lastMask = in.lastWordMask();
    const std::uint64_t all = ~std::uint64_t{0};
    std::uint64_t changed = 0;
    for (int y = 0; y < in.height(); ++y) {
        const std::uint64_t* c = in.row(y);
        const std::uint64_t* up = y > 0 ? in.row(y - 1) : nullptr;
        const std::uint64_t* down = y + 1 < in.height() ? in.row(y + 1) : nullptr;
        std::uint64_t* o = out.row(y);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t prev = i > 0 ? c[i - 1] : all;
            // The bits past the last pixel stand for "outside", which counts as set.
            const std::uint64_t self = i + 1 == n ? c[i] | ~lastMask : c[i];
            const std::uint64_t next = i + 1 < n ? c[i + 1] : all;
            std::uint64_t v = self & ((self >> 1) | (prev << 63)) & ((self << 1) | (next >> 63));
            if (up) {
                v &= up[i];
            }
            if (down) {
                v &= down[i];
            }
            if (i + 1 == n) {
                v &= lastMask;
            }
            changed |= v ^ c[i];
            o[i] = v;
        }
    }
    return changed != 0;
}

Picture morphBinary(const Picture& picture, int blackIndex, bool erode, bool dilate, int n) {
    // Black pixels are the set bits: dilation grows them, erosion (growing white) shrinks them.
    BitPlane plane = detail::planeOfIndex(picture, blackIndex);
    BitPlane scratch(plane.width(), plane.height());
    BitPlane before;
    for (std::int64_t pass = 0; pass <= n; ++pass) {
        if (dilate && erode) {
            before = plane;
        }
        bool changed = false;
        if (dilate && growSetBits(plane, scratch)) {
            plane.words().swap(scratch.words());
            changed = true;
        }
        if (erode && shrinkSetBits(plane, scratch)) {
            plane.words().swap(scratch.words());
            changed = true;
        }
        // A pass that gives back the picture it started from would do so every time after: the
        // remaining passes can be skipped. n may be large, as it comes from an edit or a file.
        if (!changed || (dilate && erode && plane == before)) {
            break;
        }
    }
    return detail::blackWhereSet(plane);
}

Picture morphAny(const Picture& picture, bool erode, bool dilate, int n) {
    Picture wide = toPf32bit(picture);
    const CellGrid grid = CellGrid::of(wide);
    std::vector<std::int32_t> above(static_cast<std::size_t>(grid.colCount));
    std::vector<std::int32_t> current(static_cast<std::size_t>(grid.colCount));
    Picture before;
    for (std::int64_t pass = 0; pass <= n; ++pass) {
        if (dilate && erode) {
            before = wide;
        }
        bool changed = false;
        if (dilate) {
            changed |= growStep(grid.rowCount, grid.colCount, grid,
                                static_cast<std::int32_t>(kBlack), above, current);
        }
        if (erode) {
            changed |= growStep(grid.rowCount, grid.colCount, grid,
                                static_cast<std::int32_t>(kWhite), above, current);
        }
        if (!changed || (dilate && erode && wide == before)) {
            break;
        }
    }
    return toPf1bit(wide);
}

}  // namespace

void GrowColour(int rowCount, int colCount, const CellGrid& rows, std::int32_t key) {
    checkGrid(rowCount, colCount, rows);
    std::vector<std::int32_t> above(static_cast<std::size_t>(colCount));
    std::vector<std::int32_t> current(static_cast<std::size_t>(colCount));
    growStep(rowCount, colCount, rows, key, above, current);
}

void MorphoChange(Picture& picture, bool erode, bool dilate, int n) {
    if (picture.isEmpty()) {
        picture = Picture(0, 0, PixelFormat::pf1bit);
        return;
    }
    detail::BinaryPalette binary;
    if (detail::binaryPaletteOf(picture, binary)) {
        picture = morphBinary(picture, binary.blackIndex, erode, dilate, n);
    } else {
        picture = morphAny(picture, erode, dilate, n);
    }
}

}  // namespace velmora
