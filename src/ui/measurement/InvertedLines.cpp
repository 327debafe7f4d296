// Inverting lines for the measuring rubber bands.
#include "measurement/InvertedLines.h"

#include <cstdlib>

namespace {

void invertPixel(velmora::Picture& picture, int x, int y) {
    if (x < 0 || y < 0 || x >= picture.width() || y >= picture.height()) {
        return;
    }
    switch (picture.format()) {
        case velmora::PixelFormat::pf1bit:
            picture.setIndex(x, y, picture.index(x, y) ^ 1);
            break;
        case velmora::PixelFormat::pf8bit:
            picture.setIndex(x, y, picture.index(x, y) ^ 0xFF);
            break;
        case velmora::PixelFormat::pf32bit:
            picture.setPixel32(x, y, picture.pixel32(x, y) ^ 0x00FFFFFFu);
            break;
    }
}

}  // namespace

void drawInvertedLine(velmora::Picture& picture, int x0, int y0, int x1, int y1) {
    // Bresenham from the first point; the last point is left out.
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    int x = x0;
    int y = y0;
    while (x != x1 || y != y1) {
        invertPixel(picture, x, y);
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
    }
}
