// The boundary network of a grain segmentation as lines of no width: the medial line of the white
// boundary strips, and the intersections of a test line or circle with it.
//
// A segmentation draws a boundary as a strip some pixels wide and often leaves gaps in it where
// the etching was faint. An operator counting along a test line counts every boundary the line
// visibly crosses, whether or not the boundary closes around the grains on both sides; so the
// crossings are counted on the strips themselves, at their middle, and not from the labels of
// the grains they separate.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

struct BoundaryNetwork {
    int Width = 0;
    int Height = 0;
    // 1 on the medial line of the boundary strips, row by row.
    std::vector<std::uint8_t> Medial;
    // On boundary pixels, the distance to the nearest grain pixel (1 next to a grain), so the
    // strip is about 2 * HalfWidth - 1 pixels wide there; 0 in grains.
    std::vector<float> HalfWidth;

    bool medial(int x, int y) const {
        return x >= 0 && y >= 0 && x < Width && y < Height &&
               Medial[static_cast<std::size_t>(y) * Width + x] != 0;
    }
    float halfWidth(int x, int y) const {
        return HalfWidth[static_cast<std::size_t>(y) * Width + x];
    }
};

// The medial line of the boundary pixels (1 in `boundary`, row by row), thinned to an 8-connected
// line a pixel wide, with the spurs shorter than the strip's own width removed: a bump on the edge
// of a strip thins to such a spur, and it is no boundary of its own.
BoundaryNetwork boundaryNetwork(const std::vector<std::uint8_t>& boundary, int width, int height);

// The pixels a test element passes through, in order, each a 4-neighbour of the one before, so
// that no 8-connected line can be crossed between two of them unseen.
struct PixelWalk {
    std::vector<std::pair<int, int>> Pixels;
    bool Closed = false;  // a circle: the last pixel is followed by the first
};

PixelWalk walkLine(double x0, double y0, double x1, double y1);
PixelWalk walkCircle(double cx, double cy, double r);

struct IntersectionCount {
    double Score = 0;   // P: the intersections as scored
    int Contacts = 0;   // places where the walk meets the medial line
    int Junctions = 0;  // of them, meetings with a junction of three or more boundaries
    int LineEnds = 0;   // of them, an end of a straight line lying on the medial line
};

// The intersections of the walk with the network, scored as a lineal intercept count scores
// them: a crossing or a tangent hit one, a passage through the junction of three boundaries one
// and a half, an end of a straight line on a boundary one half. Where the walk leaves the grains
// and enters them again, it is taken to have crossed the fewest middle lines between the grain it
// left and the grain it entered along the faces it passed through: a walk that runs along a strip
// crosses it once at most, and one that passes beside a junction crosses the branches on its side,
// two where the corner of a third grain lies hidden between them in the strip.
IntersectionCount countIntersections(const BoundaryNetwork& network, const PixelWalk& walk);

}  // namespace velmora
