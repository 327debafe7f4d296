// Random binary pictures for comparing the fast particle routines with the literal ones: plain
// noise at a chosen density, overlapping discs and rings that make large particles with holes and
// neighbours reaching into each other's boxes, and thin shapes whose boxes are mostly empty.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

#include "engine/picture/picture.h"

namespace velmora::test {

inline Picture noisePicture(int width, int height, double density, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution black(density);
    Picture picture(width, height, PixelFormat::pf1bit);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setIndex(x, y, black(random) ? 0 : 1);
        }
    }
    return picture;
}

// Discs and rings of random size on white, some over others, with a sprinkle of noise.
inline Picture blobPicture(int width, int height, int blobs, int maxRadius, std::uint32_t seed) {
    std::mt19937 random(seed);
    Picture picture(width, height, PixelFormat::pf1bit);
    picture.fillBytes(0xFF);
    std::uniform_int_distribution<int> column(0, width - 1);
    std::uniform_int_distribution<int> row(0, height - 1);
    std::uniform_int_distribution<int> radius(1, maxRadius);
    std::uniform_int_distribution<int> kind(0, 3);
    for (int b = 0; b < blobs; ++b) {
        const int cx = column(random);
        const int cy = row(random);
        const int rx = radius(random);
        const int ry = kind(random) == 0 ? rx : radius(random);
        const int shape = kind(random);  // 0 ring, 1 white disc (a hole), else black disc
        for (int y = cy - ry; y <= cy + ry; ++y) {
            for (int x = cx - rx; x <= cx + rx; ++x) {
                if (x < 0 || y < 0 || x >= width || y >= height) {
                    continue;
                }
                const double u = static_cast<double>(x - cx) / rx;
                const double v = static_cast<double>(y - cy) / ry;
                const double q = u * u + v * v;
                if (q > 1) {
                    continue;
                }
                if (shape == 0) {
                    if (q > 0.45) {
                        picture.setIndex(x, y, 0);
                    }
                } else {
                    picture.setIndex(x, y, shape == 1 ? 1 : 0);
                }
            }
        }
    }
    std::bernoulli_distribution flip(0.01);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (flip(random)) {
                picture.setIndex(x, y, 1 - picture.index(x, y));
            }
        }
    }
    return picture;
}

// Thin shapes whose boxes are mostly made of other cells: 4-connected diagonal staircases and
// narrow rings, crossing one another, with a sprinkle of noise.
inline Picture thinShapesPicture(int width, int height, int shapes, std::uint32_t seed) {
    std::mt19937 random(seed);
    Picture picture(width, height, PixelFormat::pf1bit);
    picture.fillBytes(0xFF);
    auto black = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height) {
            picture.setIndex(x, y, 0);
        }
    };
    std::uniform_int_distribution<int> column(0, width - 1);
    std::uniform_int_distribution<int> row(0, height - 1);
    std::uniform_int_distribution<int> coin(0, 1);
    for (int s = 0; s < shapes; ++s) {
        int x = column(random);
        int y = row(random);
        if (coin(random) == 0) {
            // A staircase: alternate steps sideways and down, now and then two sideways.
            const int dx = coin(random) == 0 ? 1 : -1;
            const int steps = std::uniform_int_distribution<int>(10, width + height)(random);
            for (int k = 0; k < steps; ++k) {
                black(x, y);
                x += dx;
                black(x, y);
                if (coin(random) == 0) {
                    ++y;
                }
            }
        } else {
            const double radius = std::uniform_real_distribution<double>(4, 40)(random);
            for (int yy = y - 42; yy <= y + 42; ++yy) {
                for (int xx = x - 42; xx <= x + 42; ++xx) {
                    const double d = std::hypot(xx - x, yy - y);
                    if (d >= radius - 0.8 && d <= radius + 0.8) {
                        black(xx, yy);
                    }
                }
            }
        }
    }
    std::bernoulli_distribution flip(0.02);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (flip(random)) {
                picture.setIndex(x, y, 0);
            }
        }
    }
    return picture;
}

}  // namespace velmora::test
