#!/usr/bin/python3
# Compares definitions of the caliper diameters of a pixel set on drawn shapes whose diameters
# are known: rectangles and ellipses of several sizes, turned through 0..90 degrees, each placed
# at many sub-pixel offsets. A pixel is drawn when its centre lies inside the shape. Written
# independently of the program (numpy + scipy, brute force over hull vertex pairs).
#
# Definitions (square pixels of side 1; "hull" is the convex hull of the given points):
#   centres  - hull of the pixel centres, every caliper + 1 (each pixel a disc of unit diameter);
#   corners  - hull of the pixel corners (each pixel its square);
#   midedges - hull of the midpoints of the pixel edges (the outline through the boundary edges'
#              midpoints);
#   and mixed ones: lengths of `centres` with the angle of another.
# Prints, per definition and shape family, the largest and mean error of the largest and
# smallest diameter and of the angle of the largest, then the angle on two rectangles turned in
# finer steps (several minutes).
#
# The row "any definition" is a lower bound that holds for every measurement of the picture: the
# convex polygon through the drawn pixel centres (their hull H) lies inside the shape and holds
# every drawn centre, so drawn by the same rule it gives the very same picture (checked here for
# every picture). A measurement of the picture can be right for the shape or for H, so on one of
# the two it errs by at least half of their difference: half the gap between the shape's largest
# diameter (and its direction) and H's, and half the gap of the smallest.
import math
import sys

import numpy as np
from scipy.spatial import ConvexHull


def drawn(inside, cx, cy, reach):
    xs = np.arange(math.floor(cx - reach) - 1, math.ceil(cx + reach) + 2)
    ys = np.arange(math.floor(cy - reach) - 1, math.ceil(cy + reach) + 2)
    X, Y = np.meshgrid(xs, ys)
    mask = inside(X + 0.5 - cx, -(Y + 0.5 - cy))
    return X[mask], Y[mask]


def hull_points(points):
    points = np.unique(points, axis=0)
    if len(points) < 3:
        return points
    try:
        return points[ConvexHull(points).vertices]
    except Exception:  # collinear
        return points


def diameter(v):
    """Largest distance over hull vertex pairs and the directions (degrees, [0, 180),
    counter-clockwise with rows running downwards) of every pair within 1e-9 of it."""
    d = v[:, None, :] - v[None, :, :]
    dist = np.hypot(d[..., 0], d[..., 1])
    best = dist.max()
    angles = []
    for i, j in zip(*np.nonzero(dist >= best - 1e-9)):
        dx, dy = v[i] - v[j]
        angles.append(math.degrees(math.atan2(-dy, dx)) % 180.0)
    return best, angles


def width(v):
    if len(v) < 3:
        return 0.0
    w = []
    for i in range(len(v)):
        a, b = v[i], v[(i + 1) % len(v)]
        e = b - a
        w.append(np.abs(e[0] * (v[:, 1] - a[1]) - e[1] * (v[:, 0] - a[0])).max() / np.hypot(*e))
    return min(w)


def inside_hull(v, px, py):
    """Points (px, py) inside or on the convex polygon v (counter-clockwise or clockwise)."""
    n = len(v)
    inside = np.ones(px.shape, dtype=bool)
    area2 = sum(v[i][0] * v[(i + 1) % n][1] - v[(i + 1) % n][0] * v[i][1] for i in range(n))
    for i in range(n):
        a, b = v[i], v[(i + 1) % n]
        cross = (b[0] - a[0]) * (py - a[1]) - (b[1] - a[1]) * (px - a[0])
        inside &= cross * np.sign(area2) >= -1e-9
    return inside


def same_picture_as_hull(xs, ys, inside, cx, cy, reach):
    """Whether the hull of the drawn centres, drawn by the same rule, gives the same picture."""
    c = np.stack([xs + 0.5, ys + 0.5], axis=1).astype(float)
    v = hull_points(c)
    if len(v) < 3:
        return True
    gx = np.arange(math.floor(cx - reach) - 1, math.ceil(cx + reach) + 2)
    gy = np.arange(math.floor(cy - reach) - 1, math.ceil(cy + reach) + 2)
    X, Y = np.meshgrid(gx, gy)
    return np.array_equal(inside(X + 0.5 - cx, -(Y + 0.5 - cy)),
                          inside_hull(v, X + 0.5, Y + 0.5))


def definitions(xs, ys):
    c = np.stack([xs + 0.5, ys + 0.5], axis=1).astype(float)
    centres = hull_points(c)
    corners = hull_points(np.concatenate([c + [dx, dy] for dx in (-.5, .5) for dy in (-.5, .5)]))
    mids = hull_points(np.concatenate([c + d for d in ([.5, 0], [-.5, 0], [0, .5], [0, -.5])]))
    out = {}
    for name, v, add in (("centres", centres, 1.0), ("corners", corners, 0.0),
                         ("midedges", mids, 0.0)):
        dmax, angles = diameter(v)
        out[name] = (dmax + add, width(v) + add, angles)
    out["centres+corner angle"] = (out["centres"][0], out["centres"][1], out["corners"][2])
    out["centres+midedge angle"] = (out["centres"][0], out["centres"][1], out["midedges"][2])
    return out


def gap(a, b):
    d = abs(a - b) % 180.0
    return min(d, 180.0 - d)


def rectangle(L, W, deg):
    """Whether offsets (dx, dy) from the centre, y upwards, lie in an L x W rectangle whose long
    side is turned deg degrees counter-clockwise."""
    a = math.radians(deg)
    ca, sa = math.cos(a), math.sin(a)
    return lambda dx, dy: ((np.abs(dx * ca + dy * sa) <= L / 2)
                           & (np.abs(-dx * sa + dy * ca) <= W / 2))


def shapes():
    rng = np.random.default_rng(7)
    offsets = [(0.0, 0.0), (0.5, 0.5), (0.5, 0.0)] + [tuple(o) for o in rng.random((21, 2))]
    for (L, W) in ((60, 20), (40, 10), (100, 30), (30, 20), (80, 8)):
        for deg in np.arange(0, 90.01, 7.5).tolist() + [30.0, 45.0]:
            inside = rectangle(L, W, deg)
            diag = math.degrees(math.atan2(W, L))
            truth = (math.hypot(L, W), W, [deg + diag, deg - diag])
            families = ["rect %dx%d" % (L, W)]
            if (L, W) == (60, 20) and deg in (0.0, 30.0, 45.0):
                families.append("rect 60x20 at %g" % deg)
            for ox, oy in offsets:
                yield families, inside, 50 + ox, 50 + oy, L, truth
    for (A, B) in ((40, 20), (60, 20), (30, 10), (80, 40)):
        for deg in np.arange(0, 90.01, 7.5):
            a = math.radians(deg)
            ca, sa = math.cos(a), math.sin(a)

            def inside(dx, dy, A=A, B=B, ca=ca, sa=sa):
                along = dx * ca + dy * sa
                across = -dx * sa + dy * ca
                return (along / (A / 2)) ** 2 + (across / (B / 2)) ** 2 <= 1
            truth = (A, B, [deg])
            for ox, oy in offsets:
                yield ["ellipse %dx%d" % (A, B)], inside, 50 + ox, 50 + oy, A, truth


def main():
    stats = {}
    worst = {}
    for families, inside, cx, cy, reach, (tmax, tmin, tangles) in shapes():
        family = families[0]
        xs, ys = drawn(inside, cx, cy, reach)
        for name, (fmax, fmin, angles) in definitions(xs, ys).items():
            aerr = max(min(gap(a, t) for t in tangles) for a in angles)
            for key in [(name, f) for f in families] + [(name, "all")]:
                s = stats.setdefault(key, [])
                s.append((abs(fmax - tmax), abs(fmin - tmin), aerr))
            if aerr > worst.get(name, (0,))[0]:
                worst[name] = (aerr, family, cx, cy, tangles)
        # The lower bound from the hull H of the centres: H's own diameters are the hull's
        # extents without the added pixel.
        assert same_picture_as_hull(xs, ys, inside, cx, cy, reach), (family, cx, cy)
        c = hull_points(np.stack([xs + 0.5, ys + 0.5], axis=1).astype(float))
        hmax, hangles = diameter(c)
        hmin = width(c)
        bound = (abs(tmax - hmax) / 2, abs(tmin - hmin) / 2,
                 min(min(gap(a, t) for t in tangles) for a in hangles) / 2)
        for key in [("any definition", f) for f in families] + [("any definition", "all")]:
            stats.setdefault(key, []).append(bound)
        if bound[2] > worst.get("any definition", (0,))[0]:
            worst["any definition"] = (bound[2], family, cx, cy, tangles)
    families = sorted({f for _, f in stats})
    names = list(dict.fromkeys(n for n, _ in stats))
    print("%-24s %-16s %5s  %-13s %-13s %-13s" % ("definition", "shapes", "n", "max err max/mean",
                                                 "min err max/mean", "angle max/mean"))
    for name in names:
        for family in families:
            a = np.array(stats[(name, family)])
            print("%-24s %-16s %5d  %5.3f / %5.3f  %5.3f / %5.3f  %5.3f / %5.3f" % (
                name, family, len(a), a[:, 0].max(), a[:, 0].mean(), a[:, 1].max(),
                a[:, 1].mean(), a[:, 2].max(), a[:, 2].mean()))
        print()
    for name, w in worst.items():
        print("worst angle", name, w)
    print()
    dense_rectangles()


def dense_rectangles():
    """The angle of `centres` and the bound of any definition on two rectangles, more finely:
    every 2.5 degrees at 43 placements each."""
    rng = np.random.default_rng(3)
    offsets = [(0, 0), (0.5, 0.5), (0.5, 0)] + [tuple(o) for o in rng.random((40, 2))]
    for L, W in ((60, 20), (40, 10)):
        worst, bound = (0,), (0,)
        for deg in np.arange(0, 90.01, 2.5):
            inside = rectangle(L, W, deg)
            diag = math.degrees(math.atan2(W, L))
            truths = [deg + diag, deg - diag]
            for ox, oy in offsets:
                xs, ys = drawn(inside, 50 + ox, 50 + oy, L)
                _, angles = diameter(hull_points(np.stack([xs + .5, ys + .5], 1).astype(float)))
                gaps = [min(gap(x, t) for t in truths) for x in angles]
                if max(gaps) > worst[0]:
                    worst = (max(gaps), deg, ox, oy)
                if min(gaps) / 2 > bound[0]:
                    bound = (min(gaps) / 2, deg, ox, oy)
        print("rect %dx%d every 2.5 degrees: centres angle error up to %.2f (at %g degrees, "
              "shift %.3f %.3f);" % ((L, W) + worst))
        print("    any definition errs by at least %.2f (at %g degrees, shift %.3f %.3f)" % bound)


if __name__ == "__main__":
    sys.exit(main())
