// Edge correction on a bit plane of the region pixels, filled from the border seeds.
#include "engine/processing/edge_correction.h"

#include <vector>

#include "engine/processing/bit_plane.h"

namespace velmora {

namespace {

using detail::BitPlane;

// Visits the border pixels in the order rows (left then right end), then columns (top then bottom
// end) and clears the region of every one that is still black. The region plane shrinks as
// regions are whitened, so a pixel cleared by an earlier visit is no longer a seed.
void clearBorderRegions(BitPlane& region, const BitPlane& black) {
    const int w = region.width();
    const int h = region.height();
    std::vector<std::pair<int, int>> stack;
    auto visit = [&](int x, int y) {
        if (black.test(x, y) && region.test(x, y)) {
            detail::clearRegion(region, x, y, stack);
        }
    };
    for (int y = 0; y < h; ++y) {
        visit(0, y);
        visit(w - 1, y);
    }
    for (int x = 0; x < w; ++x) {
        visit(x, 0);
        visit(x, h - 1);
    }
}

Rgb colourOf(const Picture& picture, int x, int y) {
    return picture.pixel(x, y) & 0xFFFFFFu;
}

// Palette index to paint white with.
int whiteIndexFor(Picture& picture) {
    std::vector<Rgb> palette = picture.palette();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if ((palette[i] & 0xFFFFFFu) == kWhite) {
            return static_cast<int>(i);
        }
    }
    const std::size_t capacity = picture.format() == PixelFormat::pf1bit ? 2 : 256;
    if (palette.size() < capacity) {
        palette.push_back(kWhite);
        picture.setPalette(palette);
        return static_cast<int>(palette.size() - 1);
    }
    int best = 0;
    for (std::size_t i = 1; i < palette.size(); ++i) {
        const Rgb c = palette[i];
        const Rgb b = palette[best];
        if (redOf(c) + greenOf(c) + blueOf(c) > redOf(b) + greenOf(b) + blueOf(b)) {
            best = static_cast<int>(i);
        }
    }
    return best;
}

void cleanAnyPicture(Picture& picture) {
    const int w = picture.width();
    const int h = picture.height();
    BitPlane black(w, h);
    BitPlane region(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const Rgb c = colourOf(picture, x, y);
            if (c == kBlack) {
                black.set(x, y);
            }
            if (c != kWhite) {
                region.set(x, y);
            }
        }
    }
    const BitPlane before = region;
    clearBorderRegions(region, black);
    if (region == before) {
        return;
    }
    const int whiteIndex = picture.format() == PixelFormat::pf32bit ? 0 : whiteIndexFor(picture);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if (before.test(x, y) && !region.test(x, y)) {
                if (picture.format() == PixelFormat::pf32bit) {
                    picture.setPixel32(x, y, kWhite);
                } else {
                    picture.setIndex(x, y, whiteIndex);
                }
            }
        }
    }
}

}  // namespace

void IncompleteClean(Picture& picture) {
    if (picture.isEmpty()) {
        return;
    }
    detail::BinaryPalette binary;
    if (detail::binaryPaletteOf(picture, binary)) {
        // A binary picture: the region pixels are exactly the black ones.
        BitPlane region = detail::planeOfIndex(picture, binary.blackIndex);
        const BitPlane black = region;
        clearBorderRegions(region, black);
        detail::storePlane(region, binary.blackIndex, picture);
        return;
    }
    cleanAnyPicture(picture);
}

}  // namespace velmora
