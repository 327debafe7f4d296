#!/usr/bin/python3
# Reference caliper diameters of the grains of steel_etched_grains_1bit.bmp (black pixels,
# 4-connected), computed independently of the program. Each pixel is a disc of unit diameter at
# its centre, so a caliper diameter is the extent of the pixel centres in its direction plus 1:
#  - max: brute force over every pair of pixel centres of the particle, largest distance + 1;
#  - angle: the direction of that farthest pair, degrees counter-clockwise from the horizontal
#    with rows running downwards, in [0, 180) (every farthest pair is listed where several tie);
#  - min: over every edge of the pixel centres' hull (scipy), the farthest centre from the edge's
#    line, the smallest of these + 1 (a narrowest strip lies along a hull edge);
#  - hull: area of the convex hull of every pixel corner (scipy.spatial.ConvexHull);
#  - scikit-image: regionprops(...).feret_diameter_max, which measures the contour of its convex
#    hull image through the pixel-edge midpoints.
# Prints the C++ table rows kept in feret_test.cpp.
import sys
import numpy as np
from PIL import Image
from scipy.spatial import ConvexHull
from skimage.measure import label, regionprops

path = sys.argv[1]
black = np.array(Image.open(path).convert("L")) < 128
labels = label(black, connectivity=1)
rows = []
diffs = []
for region in regionprops(labels):
    ys, xs = np.nonzero(labels == region.label)
    centres = np.stack([xs, ys], axis=1).astype(float)
    best2 = 0.0
    pairs = []
    for k in range(0, len(centres), 2048):
        block = centres[k:k + 2048]
        d2 = ((block[:, None, :] - centres[None, :, :]) ** 2).sum(-1)
        m = float(d2.max())
        if m > best2:
            best2, pairs = m, []
        if m == best2:
            pairs += [(block[i], centres[j]) for i, j in zip(*np.nonzero(d2 == m))]
    fmax = float(np.sqrt(best2)) + 1
    angles = sorted({round(float(np.degrees(np.arctan2(-(a[1] - b[1]), a[0] - b[0]))) % 180.0, 4)
                     for a, b in pairs})
    v = centres[ConvexHull(centres).vertices]
    widths = []
    for i in range(len(v)):
        a, b = v[i], v[(i + 1) % len(v)]
        e = b - a
        widths.append(np.abs(e[0] * (v[:, 1] - a[1]) - e[1] * (v[:, 0] - a[0])).max()
                      / np.hypot(*e))
    fmin = min(widths) + 1
    corners = np.unique(np.concatenate([np.stack([xs + dx, ys + dy], axis=1)
                                        for dx in (0, 1) for dy in (0, 1)]), axis=0)
    hull = ConvexHull(corners.astype(float))
    sk = region.feret_diameter_max
    diffs.append(fmax - sk)
    rows.append((region.label, region.area, fmax, fmin, hull.volume, sk, angles))
print("particles", len(rows), "difference ours - skimage: min %.4f max %.4f mean %.4f"
      % (min(diffs), max(diffs), np.mean(diffs)))
rows.sort(key=lambda r: -r[1])
picked = rows[:6] + rows[len(rows) // 2:len(rows) // 2 + 3]
print("ties in the angle:", sum(len(r[6]) > 1 for r in rows))
for r in picked:
    print("{%d, %d, %.4f, %.4f, %.1f, %.4f, %s}," % (r[:6] + (", ".join("%.4f" % a for a in r[6]),)))
