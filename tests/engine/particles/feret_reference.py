#!/usr/bin/python3
# Reference caliper diameters of the grains of steel_etched_grains_1bit.bmp (black pixels,
# 4-connected), computed independently of the program:
#  - exact: the convex hull of every pixel corner (scipy.spatial.ConvexHull), the largest
#    diameter as the largest distance between any two hull vertices, the smallest as the smallest
#    over hull edges of the farthest vertex from the edge line (brute force, no rotating pointer);
#  - scikit-image: regionprops(...).feret_diameter_max, which measures the contour of the convex
#    hull image at the pixel-edge midpoints, so it cuts every corner and is up to ~1 px shorter.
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
    corners = np.concatenate([np.stack([xs + dx, ys + dy], axis=1)
                              for dx in (0, 1) for dy in (0, 1)]).astype(float)
    corners = np.unique(corners, axis=0)
    hull = ConvexHull(corners)
    v = corners[hull.vertices]
    d = np.sqrt(((v[:, None, :] - v[None, :, :]) ** 2).sum(-1))
    fmax = d.max()
    widths = []
    for i in range(len(v)):
        a, b = v[i], v[(i + 1) % len(v)]
        e = b - a
        widths.append(np.abs(e[0] * (v[:, 1] - a[1]) - e[1] * (v[:, 0] - a[0])).max()
                      / np.hypot(*e))
    fmin = min(widths)
    sk = region.feret_diameter_max
    diffs.append(fmax - sk)
    rows.append((region.label, region.area, fmax, fmin, hull.volume, sk))
print("particles", len(rows), "difference exact - skimage: min %.4f max %.4f mean %.4f"
      % (min(diffs), max(diffs), np.mean(diffs)))
rows.sort(key=lambda r: -r[1])
picked = rows[:6] + rows[len(rows) // 2:len(rows) // 2 + 3] + [r for r in rows if r[1] <= 3][:3]
for r in picked:
    print("{%d, %d, %.4f, %.4f, %.1f, %.4f}," % r)
