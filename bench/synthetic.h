// Synthetic binary pictures for benchmarks, reproducible from a seed: a grain structure (black
// grains parted by thin white boundaries, as a binarised etched section looks) and random blobs
// (black discs and ellipses of mixed sizes on white, some overlapping).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/picture/picture.h"

namespace velmora::bench {

// splitmix64: small, fast and the same on every platform, so a seed always gives the same picture.
class SeedRandom {
public:
    explicit SeedRandom(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t state_;
};

inline void setBlack(Picture& picture, int x, int y) {
    picture.scanLine(y)[x >> 3] &= static_cast<std::uint8_t>(~(0x80u >> (x & 7)));
}

// Voronoi cells of seeds jittered on a square grid, about 170,000 grains on 8192 x 8192 and the
// same density on other sizes. A pixel is boundary (white) where the cell changes to its right or
// below, which parts 4-adjacent grains by one or two pixels.
inline Picture grainPicture(int width, int height, std::uint64_t seed = 1) {
    constexpr double kGrainsPer8192Squared = 170000;
    const double spacing = 8192.0 / std::sqrt(kGrainsPer8192Squared);
    const int gridW = static_cast<int>(std::ceil(width / spacing)) + 1;
    const int gridH = static_cast<int>(std::ceil(height / spacing)) + 1;
    SeedRandom random(seed);
    std::vector<float> seedX(static_cast<std::size_t>(gridW) * gridH);
    std::vector<float> seedY(seedX.size());
    for (int gy = 0; gy < gridH; ++gy) {
        for (int gx = 0; gx < gridW; ++gx) {
            const std::size_t i = static_cast<std::size_t>(gy) * gridW + gx;
            seedX[i] = static_cast<float>((gx + random.unit()) * spacing);
            seedY[i] = static_cast<float>((gy + random.unit()) * spacing);
        }
    }
    // Nearest seed among those of the 3 x 3 grid cells around the pixel's own.
    auto cellOf = [&](int x, int y) {
        const int gx = std::min(static_cast<int>(x / spacing), gridW - 1);
        const int gy = std::min(static_cast<int>(y / spacing), gridH - 1);
        std::uint32_t best = 0;
        float bestDistance = 1e30f;
        for (int ny = std::max(gy - 1, 0); ny <= std::min(gy + 1, gridH - 1); ++ny) {
            for (int nx = std::max(gx - 1, 0); nx <= std::min(gx + 1, gridW - 1); ++nx) {
                const std::size_t i = static_cast<std::size_t>(ny) * gridW + nx;
                const float dx = seedX[i] - static_cast<float>(x);
                const float dy = seedY[i] - static_cast<float>(y);
                const float d = dx * dx + dy * dy;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = static_cast<std::uint32_t>(i);
                }
            }
        }
        return best;
    };
    Picture picture(width, height, PixelFormat::pf1bit);
    picture.fillBytes(0xFF);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(width) + 1);
    std::vector<std::uint32_t> below(static_cast<std::size_t>(width) + 1);
    for (int x = 0; x <= width; ++x) {
        row[x] = cellOf(x, 0);
    }
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x <= width; ++x) {
            below[x] = cellOf(x, y + 1);
        }
        for (int x = 0; x < width; ++x) {
            if (row[x] == row[x + 1] && row[x] == below[x]) {
                setBlack(picture, x, y);
            }
        }
        std::swap(row, below);
    }
    return picture;
}

// Black discs and ellipses at random places, turns and sizes (many small, a few up to 40 pixels
// in radius), covering about a quarter of the picture; overlaps join into larger particles.
inline Picture blobPicture(int width, int height, std::uint64_t seed = 2) {
    Picture picture(width, height, PixelFormat::pf1bit);
    picture.fillBytes(0xFF);
    SeedRandom random(seed);
    const std::int64_t blobs = static_cast<std::int64_t>(width) * height / 2800;
    for (std::int64_t b = 0; b < blobs; ++b) {
        const double cx = random.unit() * width;
        const double cy = random.unit() * height;
        const double u = random.unit();
        const double a = 2 + 40 * u * u;
        const double bRadius = a * (0.4 + 0.6 * random.unit());
        const double turn = random.unit() * 3.141592653589793;
        const double cosT = std::cos(turn);
        const double sinT = std::sin(turn);
        const int x0 = std::max(0, static_cast<int>(cx - a));
        const int x1 = std::min(width - 1, static_cast<int>(cx + a));
        const int y0 = std::max(0, static_cast<int>(cy - a));
        const int y1 = std::min(height - 1, static_cast<int>(cy + a));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const double dx = x - cx;
                const double dy = y - cy;
                const double along = (dx * cosT + dy * sinT) / a;
                const double across = (-dx * sinT + dy * cosT) / bRadius;
                if (along * along + across * across <= 1) {
                    setBlack(picture, x, y);
                }
            }
        }
    }
    return picture;
}

}  // namespace velmora::bench
