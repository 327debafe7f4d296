// Intersections with the boundary network: the scoring of crossings, tangents, junctions and line
// ends on small drawn pictures, and a grid of square grains whose boundaries are broken, against
// the same grid closed.
#include "engine/measurement/grain_boundaries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/measurement/grain_size.h"
#include "nearest_sites.h"
#include "text_picture.h"

namespace velmora {
namespace {

TTariration micrometres(float pixelSize) {
    TTariration t;
    t.Name = "test";
    t.XValue = t.YValue = pixelSize;
    t.XRate = t.YRate = 0.001f;
    return t;
}

PatternElement line(double x0, double y0, double x1, double y1) {
    return {"line", false, {x0, y0, x1, y1}, {}};
}

TEST(BoundaryIntersections, ScoredAsTheInterceptCountScoresThem) {
    const struct {
        const char* what;
        std::vector<std::string> rows;
        PatternElement element;
        double p;
    } cases[] = {
        {"a crossing",
         {"###.###", "###.###", "###.###", "###.###", "###.###"},
         line(0.5, 2.5, 6.5, 2.5),
         1},
        {"a crossing of a broken boundary the grains on both sides join through",
         {"#######", "#######", "###.###", "###.###", "###.###"},
         line(0.5, 3.5, 6.5, 3.5),
         1},
        {"a tangent hit at the apex of a bent boundary",
         {".#######.", "#.#####.#", "##.###.##", "###.#.###", "####.####", "#########"},
         line(0.5, 4.5, 8.5, 4.5),
         1},
        {"a junction of three boundaries",
         {"####.####", "####.####", "####.####", "####.####", ".........", "#########", "#########",
          "#########", "#########"},
         line(0.5, 0.5, 8.5, 8.5),
         1.5},
        {"a junction of four boundaries",
         {"####.####", "####.####", "####.####", "####.####", ".........", "####.####", "####.####",
          "####.####", "####.####"},
         line(0.5, 0.5, 8.5, 8.5),
         2},
        {"an end of the line on a boundary",
         {"###.###", "###.###", "###.###"},
         line(3.5, 1.5, 6.5, 1.5),
         0.5},
        {"a line along the edge of a wide boundary strip",
         {"#############", "#############", "#############", ".............", ".............",
          ".............", ".............", ".............", "#############", "#############"},
         line(0.5, 3.5, 12.5, 3.5),
         0},
        {"a crossing beside a junction, of the branch on the line's side only",
         {"###########", "###########", "###########", "###########", "...........", "######.####",
          "######.####", "######.####", "######.####"},
         line(5.5, 0.5, 5.5, 8.5),
         1},
        {"a crossing beside a junction of wide strips, of both branches on the line's side "
         "through the corner of the grain hidden between them",
         {"###########", "###########", "###########", "###########", "...........", "...........",
          "...........", "####...####", "####...####", "####...####", "####...####"},
         line(2.0, 3.5, 8.5, 10.0),
         2},
        {"a line along the edge of a strip between two junctions, crossing a boundary at each",
         {"###########", "###########", "...........", "...........", "...........", "###...#####",
          "###...#####", "###...#####", "###...#####", "###...#####", "...........", "...........",
          "...........", "###########", "###########"},
         line(3.5, 0.5, 3.5, 14.5),
         2},
        {"a crossing of a wide strip beside a bump on its edge",
         {"#############", "#############", ".............", ".............", ".............",
          ".............", ".............", "#####...#####", "#####...#####", "#############",
          "#############"},
         line(6.5, 0.5, 6.5, 10.5),
         1},
    };
    for (const auto& c : cases) {
        const Picture picture = test::pictureFromText(c.rows);
        const InterceptCount count = interceptCount(picture, micrometres(1), {c.element});
        EXPECT_DOUBLE_EQ(count.Intersections, c.p) << c.what;
    }
}

// Square grains of `cell` pixels between boundaries a pixel wide, the boundaries of the rows of
// grains `gap` pixels short at the middle of every vertical segment. Pixel k of a row or column is
// boundary where (k + shift) is a multiple of the period.
Picture squareGrid(int cells, int cell, int gap, int shift) {
    const int period = cell + 1;
    const int size = cells * period;
    Picture picture(size, size, PixelFormat::pf1bit);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool horizontal = (y + shift) % period == 0;
            bool vertical = (x + shift) % period == 0;
            const int along = (y + shift) % period;  // 1 .. cell inside a segment
            if (vertical && !horizontal && gap > 0 && along > (cell - gap) / 2 &&
                along <= (cell - gap) / 2 + gap) {
                vertical = false;
            }
            picture.setIndex(x, y, horizontal || vertical ? 1 : 0);
        }
    }
    return picture;
}

// The crossings of the pattern with the middle lines of a closed grid's boundaries, by geometry: a
// line crosses each boundary line between its ends, a circle twice each one nearer its centre than
// its radius. A line through a crossing of two boundaries crosses both, as the intercept count
// scores a junction of four.
double crossingsOfGrid(const std::vector<PatternElement>& pattern, int size, int period,
                       int shift) {
    double crossings = 0;
    for (int k = 0; k < size; ++k) {
        if ((k + shift) % period != 0) {
            continue;
        }
        const double c = k + 0.5;
        auto between = [&](double a, double b) { return std::min(a, b) < c && c < std::max(a, b); };
        for (const PatternElement& e : pattern) {
            if (e.IsCircle) {
                crossings += 2 * (std::abs(c - e.Circle.CX) < e.Circle.R) +
                             2 * (std::abs(c - e.Circle.CY) < e.Circle.R);
            } else {
                crossings += between(e.Line.X0, e.Line.X1) + between(e.Line.Y0, e.Line.Y1);
            }
        }
    }
    return crossings;
}

// The mean intercept L / P of square grains of side a between boundaries a pixel wide, along the
// pattern, over all placements of the grid. A line at angle t meets the boundaries of a grid of
// period a + 1 every (a + 1) / (|cos t| + |sin t|) of its length; the boundaries of each direction
// take 1 / (a + 1) of its length, so it runs (a / (a + 1))^2 of it in grains, and its mean
// intercept is a / (|cos t| + |sin t|) (the mean chord of the squares in that direction) times
// a / (a + 1). A circle meets all directions alike: pi * a / 4 times a / (a + 1).
double meanInterceptOfSquares(const std::vector<PatternElement>& pattern, int a) {
    double grains = 0;
    double crossings = 0;
    const double inGrains = (a / (a + 1.0)) * (a / (a + 1.0));
    for (const PatternElement& e : pattern) {
        double l = 0;
        double intercept = 0;
        if (e.IsCircle) {
            l = 2 * std::numbers::pi * e.Circle.R;
            intercept = std::numbers::pi * a / 4 * a / (a + 1.0);
        } else {
            const double dx = std::abs(e.Line.X1 - e.Line.X0);
            const double dy = std::abs(e.Line.Y1 - e.Line.Y0);
            l = std::hypot(dx, dy);
            intercept = a * l / (dx + dy) * a / (a + 1.0);
        }
        grains += l * inGrains;
        crossings += l * inGrains / intercept;
    }
    return grains / crossings;
}

TEST(BoundaryIntersections, BrokenBoundariesStillCountWhereTheyAreCrossed) {
    const int cell = 30;
    const int period = cell + 1;
    // Shifted by half a grain, no boundary runs along the edge of the field, the centre of the
    // pattern is in the middle of a grain, the diagonal from the top left passes through every
    // crossing of boundaries on its way and the other diagonal beside them.
    const Picture closed = squareGrid(12, cell, 0, period / 2);
    const Picture broken = squareGrid(12, cell, 3, period / 2);
    const auto pattern = threeCirclePattern(closed.width(), closed.height());
    const InterceptCount whole = interceptCount(closed, micrometres(1), pattern);
    const InterceptCount gaps = interceptCount(broken, micrometres(1), pattern);
    const double exact = crossingsOfGrid(pattern, closed.width(), period, period / 2);
    std::cout << "closed grid P " << whole.Intersections << " (by geometry " << exact << "), N "
              << whole.Intercepts << "; broken grid P " << gaps.Intersections << ", N "
              << gaps.Intercepts << "\n";
    EXPECT_DOUBLE_EQ(whole.Intersections, exact);
    // A tenth of each vertical segment is gone, and the pattern passes through some of the gaps:
    // a few per cent of the crossings, no more.
    EXPECT_LT(gaps.Intersections, whole.Intersections);
    EXPECT_NEAR(gaps.Intersections, whole.Intersections, 0.06 * whole.Intersections);
    // The intercepts of labelled grains lose every crossing of a broken boundary instead.
    EXPECT_LT(gaps.Intercepts, 0.8 * whole.Intercepts);
    EXPECT_NEAR(whole.IntersectionsPerMm * whole.MeanInterceptMm, 1, 1e-9);
}

TEST(BoundaryIntersections, MeanInterceptOfSquareGrainsOverPlacementsOfTheGrid) {
    // One placement crosses a whole number of boundaries, and a circle that just reaches over the
    // middle of a boundary crosses it twice where the pixels show a tangent hit; over all the
    // placements the count is that of the geometry and the mean intercept the squares' own.
    const int cell = 30;
    const int period = cell + 1;
    double grainLength = 0;
    double intersections = 0;
    double crossings = 0;
    std::vector<PatternElement> pattern;
    for (int shift = 0; shift < period; ++shift) {
        const Picture grid = squareGrid(12, cell, 0, shift);
        pattern = threeCirclePattern(grid.width(), grid.height());
        const InterceptCount count = interceptCount(grid, micrometres(1), pattern);
        grainLength += count.GrainLengthPx;
        intersections += count.Intersections;
        crossings += crossingsOfGrid(pattern, grid.width(), period, shift);
    }
    const double expected = meanInterceptOfSquares(pattern, cell);
    std::cout << "over placements: P " << intersections << ", by geometry " << crossings
              << "; mean intercept " << grainLength / intersections << " px, exact " << expected
              << " px\n";
    EXPECT_NEAR(intersections, crossings, 0.01 * crossings);
    EXPECT_NEAR(grainLength / intersections, expected, 0.02 * expected);
}

// Grains as the cells of seeds scattered over a lattice (a Voronoi tessellation), with boundaries
// drawn as strips `width` pixels wide about the cell edges.
struct Cells {
    std::vector<std::pair<double, double>> seeds;
    // The seed nearest a point.
    int nearest(double x, double y) const {
        return test::nearestTwo(static_cast<int>(seeds.size()), x, y,
                                [&](int i) { return seeds[static_cast<std::size_t>(i)]; })
            .First;
    }
};

Cells scatteredCells(int width, int height, double spacing, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-0.4 * spacing, 0.4 * spacing);
    Cells cells;
    for (double y = -spacing / 2; y < height + spacing; y += spacing) {
        for (double x = -spacing / 2; x < width + spacing; x += spacing) {
            cells.seeds.emplace_back(x + jitter(random), y + jitter(random));
        }
    }
    return cells;
}

Picture drawCells(const Cells& cells, int width, int height, double strip) {
    Picture picture(width, height, PixelFormat::pf1bit);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The distance of the pixel's centre to the edge between its two nearest seeds.
            const double px = x + 0.5;
            const double py = y + 0.5;
            const test::NearestTwo nearest =
                test::nearestTwo(static_cast<int>(cells.seeds.size()), px, py,
                                 [&](int i) { return cells.seeds[static_cast<std::size_t>(i)]; });
            const auto [ax, ay] = cells.seeds[static_cast<std::size_t>(nearest.First)];
            const auto [bx, by] = cells.seeds[static_cast<std::size_t>(nearest.Second)];
            const double toEdge =
                (nearest.SecondSquared - nearest.FirstSquared) / (2 * std::hypot(ax - bx, ay - by));
            picture.setIndex(x, y, toEdge < strip / 2 ? 1 : 0);
        }
    }
    return picture;
}

// The crossings of an element with the cell edges, by geometry: the changes of the nearest seed
// along it, read every fiftieth of a pixel.
int crossingsOfCells(const Cells& cells, const PatternElement& e) {
    const double length = e.IsCircle ? 2 * std::numbers::pi * e.Circle.R
                                     : std::hypot(e.Line.X1 - e.Line.X0, e.Line.Y1 - e.Line.Y0);
    const int n = static_cast<int>(std::ceil(length * 50));
    auto at = [&](int k) {
        const double t = static_cast<double>(k) / n;
        if (e.IsCircle) {
            const double angle = 2 * std::numbers::pi * t;
            return cells.nearest(e.Circle.CX + e.Circle.R * std::cos(angle),
                                 e.Circle.CY + e.Circle.R * std::sin(angle));
        }
        return cells.nearest(e.Line.X0 + t * (e.Line.X1 - e.Line.X0),
                             e.Line.Y0 + t * (e.Line.Y1 - e.Line.Y0));
    };
    int crossings = 0;
    int previous = at(0);
    for (int k = 1; k <= n; ++k) {
        const int current = at(k);
        crossings += current != previous;
        previous = current;
    }
    return crossings;
}

TEST(BoundaryIntersections, CellsWithWideBoundariesAgainstTheCrossingsOfTheirEdges) {
    // Boundaries one to three pixels wide, as a threshold of an etched section draws them, about
    // grains some forty pixels across: the count on the medial line against the crossings of the
    // cell edges themselves at every width, and the count of labelled grains beside it, which
    // falls behind as the strips widen and hide the corners of grains at the junctions.
    const int width = 400;
    const int height = 300;
    double allExact = 0;
    double allP = 0;
    double allN = 0;
    for (const double strip : {1.0, 2.0, 3.0}) {
        double exact = 0;
        double p = 0;
        double n = 0;
        for (const unsigned seed : {1u, 2u, 3u}) {
            const Cells cells = scatteredCells(width, height, 40, seed);
            const Picture picture = drawCells(cells, width, height, strip);
            const auto pattern = threeCirclePattern(width, height);
            const InterceptCount count = interceptCount(picture, micrometres(1), pattern);
            for (const PatternElement& e : pattern) {
                exact += crossingsOfCells(cells, e);
            }
            p += count.Intersections;
            n += count.Intercepts;
        }
        std::cout << "cells, strips " << strip << " px: edges crossed " << exact << ", P " << p
                  << ", N " << n << "\n";
        EXPECT_NEAR(p, exact, 0.04 * exact) << strip;
        allExact += exact;
        allP += p;
        allN += n;
    }
    EXPECT_LT(std::abs(allP - allExact), std::abs(allN - allExact));
}

}  // namespace
}  // namespace velmora
