// Caliper diameters by rotating calipers over the convex hull of a particle's pixel corners.
//
// Only the leftmost and rightmost pixel of each row of a particle can put a corner on its hull,
// so a particle is reduced to one span per row; the four corners of each span are the candidate
// points. The hull is built on the integer corner coordinates (exact orientation tests), then its
// vertices are scaled to calibrated units: the scaling is affine, so the scaled hull is the hull
// of the scaled points, and the calipers then turn over the true shape of a non-square pixel.
#include "engine/particles/feret.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace velmora {

namespace {

struct Span {
    std::int32_t row;    // picture row
    std::int32_t left;   // first column
    std::int32_t right;  // last column
};

struct Corner {
    std::int64_t x;
    std::int64_t y;
    bool operator<(const Corner& o) const { return x != o.x ? x < o.x : y < o.y; }
    bool operator==(const Corner& o) const = default;
};

std::int64_t cross(const Corner& o, const Corner& a, const Corner& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Andrew's monotone chain (A. M. Andrew, Inf. Process. Lett. 9 (1979) 216-219): the hull's
// vertices counter-clockwise in (x right, y down) coordinates, collinear points dropped.
void convexHull(std::vector<Corner>& points, std::vector<Corner>& hull) {
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    hull.clear();
    if (points.size() < 3) {
        hull = points;
        return;
    }
    hull.resize(2 * points.size());
    std::size_t k = 0;
    for (const Corner& p : points) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) {
            --k;
        }
        hull[k++] = p;
    }
    for (std::size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        const Corner& p = points[i];
        while (k >= lower && cross(hull[k - 2], hull[k - 1], p) <= 0) {
            --k;
        }
        hull[k++] = p;
    }
    hull.resize(k - 1);
}

struct Point {
    double x;
    double y;
};

double crossOf(const Point& o, const Point& a, const Point& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Rotating calipers (M. I. Shamos, "Computational Geometry", PhD thesis, Yale 1978, ch. 2, the
// diameter from the antipodal pairs; G. T. Toussaint, "Solving geometric problems with the
// rotating calipers", Proc. IEEE MELECON 1983, the width): for each hull edge the vertex
// farthest from its line is found by a pointer that only moves forward. The smallest caliper
// diameter is the smallest of these edge-to-vertex distances (a minimal-width strip always has
// one side along a hull edge); the largest is the longest of the antipodal vertex pairs met.
TFeret calipers(const std::vector<Corner>& hull, double xSize, double ySize) {
    TFeret result;
    const std::size_t n = hull.size();
    std::vector<Point> p(n);
    for (std::size_t i = 0; i < n; ++i) {
        p[i] = {static_cast<double>(hull[i].x) * xSize, static_cast<double>(hull[i].y) * ySize};
    }
    double area2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % n];
        area2 += a.x * b.y - a.y * b.x;
    }
    result.HullArea = std::abs(area2) / 2;

    double best = -1;
    Point from{}, to{};
    const auto consider = [&](const Point& a, const Point& b) {
        const double d = std::hypot(b.x - a.x, b.y - a.y);
        if (d > best) {
            best = d;
            from = a;
            to = b;
        }
    };
    double width = std::numeric_limits<double>::infinity();
    std::size_t j = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = p[i];
        const Point& b = p[(i + 1) % n];
        // The hull is counter-clockwise in y-down coordinates, so every vertex lies on the side
        // of an edge where the cross product is positive.
        while (crossOf(a, b, p[(j + 1) % n]) > crossOf(a, b, p[j])) {
            j = (j + 1) % n;
        }
        const double edge = std::hypot(b.x - a.x, b.y - a.y);
        width = std::min(width, crossOf(a, b, p[j]) / edge);
        consider(a, p[j]);
        consider(b, p[j]);
        // An edge parallel to this one: both of its ends are antipodal to both ends of this.
        if (crossOf(a, b, p[(j + 1) % n]) == crossOf(a, b, p[j])) {
            consider(a, p[(j + 1) % n]);
            consider(b, p[(j + 1) % n]);
        }
    }
    result.FeretMax = best;
    result.FeretMin = width;
    // Rows run downwards, so the upward component is -dy.
    double angle = std::atan2(-(to.y - from.y), to.x - from.x) * 180.0 / std::numbers::pi;
    angle = std::fmod(angle + 360.0, 180.0);
    result.FeretAngle = angle >= 180.0 ? 0.0 : angle;
    return result;
}

// The caliper diameters of the particle whose spans are given in row order.
TFeret feretOfSpans(const Span* spans, std::size_t count, double squarePx, double xSize,
                    double ySize, std::vector<Corner>& points, std::vector<Corner>& hull) {
    points.clear();
    for (std::size_t s = 0; s < count; ++s) {
        const Span& span = spans[s];
        points.push_back({span.left, span.row});
        points.push_back({span.right + 1, span.row});
        points.push_back({span.left, span.row + 1});
        points.push_back({span.right + 1, span.row + 1});
    }
    convexHull(points, hull);
    TFeret result = calipers(hull, xSize, ySize);
    const double hullPx = result.HullArea / (xSize * ySize);
    result.Convexity = hullPx > 0 ? squarePx / hullPx : 0;
    return result;
}

void checkSizes(double xSize, double ySize) {
    if (!(xSize > 0) || !(ySize > 0) || !std::isfinite(xSize) || !std::isfinite(ySize)) {
        throw std::invalid_argument("pixel size must be positive");
    }
}

}  // namespace

std::vector<TFeret> CalcFeret(const ParticleLabels& labels, double xSize, double ySize) {
    checkSizes(xSize, ySize);
    const int n = labels.ParticleCount;
    std::vector<TFeret> result(static_cast<std::size_t>(n) + 1);
    if (n <= 0 || labels.LabelMap.empty()) {
        return result;
    }
    const TLabelMap& map = labels.LabelMap;
    const int height = map.rowCount - 4;
    const int width = map.colCount - 4;

    // Pass 1 counts the rows of every particle, pass 2 writes their spans, each particle's
    // spans together and in row order.
    std::vector<std::int32_t> lastRow(static_cast<std::size_t>(n) + 1, -1);
    std::vector<std::size_t> start(static_cast<std::size_t>(n) + 2, 0);
    for (int r = 0; r < height; ++r) {
        const std::int32_t* cells = map.row(r + 2) + 2;
        for (int c = 0; c < width; ++c) {
            const std::int32_t k = cells[c];
            if (k > 0 && lastRow[k] != r) {
                lastRow[k] = r;
                ++start[static_cast<std::size_t>(k) + 1];
            }
        }
    }
    for (int k = 1; k <= n + 0; ++k) {
        start[k + 1] += start[k];
    }
    std::vector<Span> spans(start[n + 1]);
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    std::fill(lastRow.begin(), lastRow.end(), -1);
    for (int r = 0; r < height; ++r) {
        const std::int32_t* cells = map.row(r + 2) + 2;
        for (int c = 0; c < width; ++c) {
            const std::int32_t k = cells[c];
            if (k <= 0) {
                continue;
            }
            if (lastRow[k] != r) {
                lastRow[k] = r;
                spans[next[k]++] = {r, c, c};
            } else {
                spans[next[k] - 1].right = c;
            }
        }
    }
    std::vector<Corner> points, hull;
    for (int k = 1; k <= n; ++k) {
        const std::size_t count = start[k + 1] - start[k];
        if (count == 0) {
            continue;
        }
        result[k] = feretOfSpans(spans.data() + start[k], count, labels.Particles[k].Square, xSize,
                                 ySize, points, hull);
    }
    return result;
}

TFeret FeretOfParticle(const ParticleLabels& labels, int k, double xSize, double ySize) {
    checkSizes(xSize, ySize);
    if (k < 1 || k > labels.ParticleCount || labels.LabelMap.empty()) {
        throw std::out_of_range("no such particle");
    }
    const TLabelMap& map = labels.LabelMap;
    std::vector<Span> spans;
    for (int r = 0; r < map.rowCount - 4; ++r) {
        const std::int32_t* cells = map.row(r + 2) + 2;
        bool inRow = false;
        for (int c = 0; c < map.colCount - 4; ++c) {
            if (cells[c] != k) {
                continue;
            }
            if (!inRow) {
                spans.push_back({r, c, c});
                inRow = true;
            } else {
                spans.back().right = c;
            }
        }
    }
    if (spans.empty()) {
        return {};
    }
    std::vector<Corner> points, hull;
    return feretOfSpans(spans.data(), spans.size(), labels.Particles[k].Square, xSize, ySize,
                        points, hull);
}

}  // namespace velmora
