// Centre lines of the boundaries, their ends, and the search for the boundary across a gap.
#include "engine/segmentation/boundary_bridging.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/big_buffer.h"
#include "engine/core/error.h"
#include "engine/particles/labels.h"

namespace velmora::segmentation {

namespace {

// A byte per pixel with a frame of one pixel of 0 around it, so that the eight neighbours of a
// picture pixel are plain offsets.
struct Grid {
    int width = 0;  // picture width + 2
    int height = 0;
    BigVector<std::uint8_t> cells;
    std::size_t at(int x, int y) const {
        return static_cast<std::size_t>(y + 1) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x + 1);
    }
};

// Neighbours P2..P9 clockwise from the one above, as the thinning numbers them.
std::ptrdiff_t clockwise(int k, std::ptrdiff_t w) {
    const std::ptrdiff_t offsets[8] = {-w, -w + 1, 1, w + 1, w, w - 1, -1, -w - 1};
    return offsets[k];
}

// Thins the set pixels of `grid` to centre lines one pixel wide that keep the connections, by
// the two-step parallel thinning of T. Y. Zhang and C. Y. Suen, "A fast parallel algorithm for
// thinning digital patterns", Communications of the ACM 27(3), 1984, 236-239: a pixel goes when
// it has 2 to 6 set neighbours, exactly one 0-to-1 change going round them, and (first step)
// P2*P4*P6 = 0 and P4*P6*P8 = 0, (second step) P2*P4*P8 = 0 and P2*P6*P8 = 0.
//
// At most `rounds` rounds: each takes a layer off each side, so boundaries up to 2 * rounds
// pixels wide become lines, and a wide white area (not a boundary) costs no more than that.
void thin(Grid& grid, std::vector<std::uint32_t>& candidates, int rounds) {
    const std::ptrdiff_t w = grid.width;
    std::uint8_t* c = grid.cells.data();
    std::vector<std::uint32_t> removed;
    for (bool changed = true; changed && rounds > 0; --rounds) {
        changed = false;
        for (int step = 0; step < 2; ++step) {
            removed.clear();
            for (const std::uint32_t p : candidates) {
                if (!c[p]) {
                    continue;
                }
                int n[8];
                int set = 0;
                for (int k = 0; k < 8; ++k) {
                    n[k] = c[p + clockwise(k, w)] ? 1 : 0;
                    set += n[k];
                }
                if (set < 2 || set > 6) {
                    continue;
                }
                int changes = 0;
                for (int k = 0; k < 8; ++k) {
                    changes += (n[k] == 0 && n[(k + 1) % 8] == 1) ? 1 : 0;
                }
                if (changes != 1) {
                    continue;
                }
                // n[0] = P2, n[2] = P4, n[4] = P6, n[6] = P8.
                const bool go = step == 0 ? (n[0] * n[2] * n[4] == 0 && n[2] * n[4] * n[6] == 0)
                                          : (n[0] * n[2] * n[6] == 0 && n[0] * n[4] * n[6] == 0);
                if (go) {
                    removed.push_back(p);
                }
            }
            for (const std::uint32_t p : removed) {
                c[p] = 0;
            }
            changed = changed || !removed.empty();
        }
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](std::uint32_t p) { return c[p] == 0; }),
                         candidates.end());
    }
}

// Appends to `line` the pixels of Bresenham's 8-connected digital line from a to b (both
// included).
void eightConnectedLine(int ax, int ay, int bx, int by, std::vector<std::pair<int, int>>& line) {
    const int dx = std::abs(bx - ax);
    const int dy = -std::abs(by - ay);
    const int sx = ax < bx ? 1 : -1;
    const int sy = ay < by ? 1 : -1;
    int error = dx + dy;
    int x = ax;
    int y = ay;
    line.push_back({x, y});
    while (x != bx || y != by) {
        const int twice = 2 * error;
        if (twice >= dy) {
            error += dy;
            x += sx;
        }
        if (twice <= dx) {
            error += dx;
            y += sy;
        }
        line.push_back({x, y});
    }
}

// Appends to `line` the pixels of a 4-connected digital line from a to b (both included):
// Bresenham's steps, with a pixel put into every diagonal step so that no black pixel passes
// through the line on a diagonal.
void fourConnectedLine(int ax, int ay, int bx, int by, std::vector<std::pair<int, int>>& line) {
    const int dx = std::abs(bx - ax);
    const int dy = -std::abs(by - ay);
    const int sx = ax < bx ? 1 : -1;
    const int sy = ay < by ? 1 : -1;
    int error = dx + dy;
    int x = ax;
    int y = ay;
    line.push_back({x, y});
    while (x != bx || y != by) {
        const int twice = 2 * error;
        const bool stepX = twice >= dy && x != bx;
        const bool stepY = twice <= dx && y != by;
        if (stepX && stepY) {
            line.push_back({x + sx, y});
        }
        if (stepX) {
            error += dy;
            x += sx;
        }
        if (stepY) {
            error += dx;
            y += sy;
        }
        line.push_back({x, y});
    }
}

}  // namespace

BridgeResult bridgeBoundaryGaps(const Picture& binary, int gap) {
    if (binary.format() != PixelFormat::pf1bit) {
        throw Error("bridging boundary gaps needs a binary picture (1 bit per pixel)");
    }
    if (gap < 1 || gap > 100) {
        throw Error("the bridged gap must lie between 1 and 100 pixels");
    }
    const int w = binary.width();
    const int h = binary.height();
    BridgeResult result;
    result.Grains = Picture(w, h, PixelFormat::pf1bit);
    if (binary.isEmpty()) {
        return result;
    }
    // The boundaries as the palette shows them: white is whatever is not black.
    bool whiteIndex[2];
    for (int i = 0; i < 2; ++i) {
        const std::vector<Rgb>& palette = binary.palette();
        whiteIndex[i] = i < static_cast<int>(palette.size()) &&
                        (palette[static_cast<std::size_t>(i)] & 0xFFFFFF) != kBlack;
    }
    Grid boundary{w + 2, h + 2, {}};
    boundary.cells.assign(static_cast<std::size_t>(boundary.width) * boundary.height, 0);
    std::vector<std::uint32_t> white;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* bits = binary.scanLine(y);
        for (int x = 0; x < w; ++x) {
            if (whiteIndex[(bits[x >> 3] >> (7 - (x & 7))) & 1]) {
                const std::size_t p = boundary.at(x, y);
                boundary.cells[p] = 1;
                white.push_back(static_cast<std::uint32_t>(p));
            }
        }
    }
    Grid centre = boundary;
    std::vector<std::uint32_t> candidates = white;
    // A boundary is a line a few pixels wide; one wider than the gaps bridged, and more, is a
    // white area and gets no ends.
    thin(centre, candidates, gap + 8);

    const std::ptrdiff_t gw = boundary.width;
    const std::ptrdiff_t around8[8] = {-gw - 1, -gw, -gw + 1, -1, 1, gw - 1, gw, gw + 1};
    // How far along the boundary the search from an end looks for its own boundary: a boundary
    // pixel reached from the end within twice its straight distance (and two steps) belongs to
    // the end's own boundary, however it bends; one not reached so soon is another boundary.
    // The search looks twice the gap away: the centre line of a wide boundary stops short of the
    // boundary's end by half its width, and what limits a bridge is the black it crosses.
    const int window = 2 * (gap + 1);
    const int reach = 2 * window + 3;
    // Black pixels on the straight 8-connected way from the end to q: the pixels a bridge adds
    // across the gap, however wide the boundaries are.
    std::vector<std::pair<int, int>> way;
    auto blackBetween = [&](int ax, int ay, int bx, int by) {
        way.clear();
        eightConnectedLine(ax, ay, bx, by, way);
        int black = 0;
        for (const auto& [x, y] : way) {
            black += boundary.cells[boundary.at(x, y)] ? 0 : 1;
        }
        return black;
    };
    BigVector<std::int32_t> steps(boundary.cells.size(), -1);
    std::vector<std::uint32_t> front;
    std::vector<std::uint32_t> touched;
    std::vector<std::pair<int, int>> line;
    std::vector<std::pair<int, int>> bridges;
    for (const std::uint32_t e : candidates) {
        int neighbours = 0;
        for (const std::ptrdiff_t d : around8) {
            neighbours += centre.cells[e + d];
        }
        const int ex = static_cast<int>(e % gw) - 1;
        const int ey = static_cast<int>(e / gw) - 1;
        if (neighbours > 1 || ex == 0 || ey == 0 || ex == w - 1 || ey == h - 1) {
            continue;  // not an end, or an end on the picture's edge
        }
        // Steps along the boundary (8-connected, through all its pixels) from the end.
        touched.assign(1, e);
        front.assign(1, e);
        steps[e] = 0;
        for (std::size_t i = 0; i < front.size(); ++i) {
            const std::uint32_t p = front[i];
            if (steps[p] >= reach) {
                continue;
            }
            for (const std::ptrdiff_t d : around8) {
                const std::uint32_t q = static_cast<std::uint32_t>(p + d);
                if (boundary.cells[q] && steps[q] < 0) {
                    steps[q] = steps[p] + 1;
                    front.push_back(q);
                    touched.push_back(q);
                }
            }
        }
        // The nearest boundary pixel across a gap of no more than `gap` black pixels (the first
        // in raster order among equals).
        long best = 2L * window * window + 1;
        int bx = 0;
        int by = 0;
        for (int y = std::max(0, ey - window); y <= std::min(h - 1, ey + window); ++y) {
            for (int x = std::max(0, ex - window); x <= std::min(w - 1, ex + window); ++x) {
                const std::size_t q = boundary.at(x, y);
                if (!boundary.cells[q]) {
                    continue;
                }
                const long d2 =
                    static_cast<long>(x - ex) * (x - ex) + static_cast<long>(y - ey) * (y - ey);
                if (d2 == 0 || d2 >= best) {
                    continue;
                }
                // Own boundary: reached in no more than twice the straight distance, plus two.
                const int s = steps[q];
                if (s >= 0 && static_cast<long>(s - 2) * (s - 2) <= 4 * d2) {
                    continue;
                }
                if (blackBetween(ex, ey, x, y) > gap) {
                    continue;
                }
                best = d2;
                bx = x;
                by = y;
            }
        }
        for (const std::uint32_t p : touched) {
            steps[p] = -1;
        }
        if (best <= 2L * window * window) {
            line.clear();
            fourConnectedLine(ex, ey, bx, by, line);
            bridges.insert(bridges.end(), line.begin(), line.end());
            ++result.Bridges;
        }
    }

    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = result.Grains.scanLine(y);
        std::fill(row, row + result.Grains.stride(), std::uint8_t{0});
        const std::uint8_t* cells = boundary.cells.data() + boundary.at(0, y);
        for (int x = 0; x < w; ++x) {
            if (cells[x]) {
                row[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
        }
    }
    for (const auto& [x, y] : bridges) {
        result.Grains.setIndex(x, y, 1);
    }
    ParticleLabels regions;
    LabelParticles(result.Grains, regions);
    result.Regions = regions.ParticleCount;
    return result;
}

}  // namespace velmora::segmentation
