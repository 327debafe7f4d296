// The trash sweep on bit planes: one plane finds the region sizes, the other is the picture.
#include "engine/processing/trash_sweep.h"

#include <vector>

#include "engine/picture/convert.h"
#include "engine/processing/bit_plane.h"

namespace velmora {

namespace {

using detail::BitPlane;

// `colour` has a bit set for every pixel of the swept colour. Each region is measured once on a
// copy (which also marks it visited); a small one is then cleared from `colour` as well, which is
// the change of colour. Memory: two bit planes and the fill's stack.
void sweepPlane(BitPlane& colour, std::int64_t maxSize) {
    if (maxSize < 1) {
        return;  // no region is that small
    }
    BitPlane unvisited = colour;
    std::vector<std::pair<int, int>> stack;
    for (int y = 0; y < unvisited.height(); ++y) {
        int x = 0;
        while ((x = detail::nextSetBit(unvisited, y, x)) >= 0) {
            const std::int64_t size = detail::clearRegion(unvisited, x, y, stack);
            if (size <= maxSize) {
                detail::clearRegion(colour, x, y, stack);
            }
            ++x;
        }
    }
}

Picture sweepAny(const Picture& picture, bool black, std::int64_t maxSize) {
    Picture wide = toPf32bit(picture);
    const std::uint32_t colourValue = black ? kBlack : kWhite;
    const std::uint32_t otherValue = black ? kWhite : kBlack;
    BitPlane colour(wide.width(), wide.height());
    for (int y = 0; y < wide.height(); ++y) {
        for (int x = 0; x < wide.width(); ++x) {
            if (wide.pixel32(x, y) == colourValue) {
                colour.set(x, y);
            }
        }
    }
    sweepPlane(colour, maxSize);
    for (int y = 0; y < wide.height(); ++y) {
        for (int x = 0; x < wide.width(); ++x) {
            if (wide.pixel32(x, y) == colourValue && !colour.test(x, y)) {
                wide.setPixel32(x, y, otherValue);
            }
        }
    }
    return toPf1bit(wide);
}

}  // namespace

void TrashSweep(Picture& picture, bool black, std::int64_t maxSize) {
    if (picture.isEmpty()) {
        picture = Picture(0, 0, PixelFormat::pf1bit);
        return;
    }
    detail::BinaryPalette binary;
    if (!detail::binaryPaletteOf(picture, binary)) {
        picture = sweepAny(picture, black, maxSize);
        return;
    }
    BitPlane colour = detail::planeOfIndex(picture, black ? binary.blackIndex : binary.whiteIndex);
    sweepPlane(colour, maxSize);
    if (black) {
        picture = detail::blackWhereSet(colour);
    } else {
        Picture result(picture.width(), picture.height(), PixelFormat::pf1bit);
        detail::storePlane(colour, 1, result);  // set bits are the white pixels
        picture = std::move(result);
    }
}

}  // namespace velmora
