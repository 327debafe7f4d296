#!/usr/bin/python3
"""Expected automatic thresholds of the repository's micrographs, computed with scikit-image.

Run from the repository root: /usr/bin/python3 tests/data/segmentation/thresholds.py
Prints the rows of the expected-value table of tests/engine/segmentation/auto_threshold_test.cpp.

The level of a pixel is the one binarization compares: the palette index of an 8-bit picture,
(blue + green + red) // 3 of a colour one. Kittler-Illingworth minimum error thresholding is not
in scikit-image; it is computed here directly from its definition, one candidate level at a time
over the pixels themselves.
"""
import numpy as np
from PIL import Image
from skimage import filters

PICTURES = ["steel_etched_gray8.bmp", "steel_etched_rgb24.bmp", "ti64_sem_rgb24.bmp"]


def levels(path):
    im = Image.open(path)
    if im.mode in ("P", "L"):
        return np.asarray(im.convert("P") if im.mode == "P" else im, dtype=np.uint8)
    rgb = np.asarray(im.convert("RGB"), dtype=np.int32)
    return ((rgb[..., 0] + rgb[..., 1] + rgb[..., 2]) // 3).astype(np.uint8)


def minimum_error(image):
    v = image.ravel().astype(np.float64)
    best, best_j = None, np.inf
    for t in range(int(v.min()), int(v.max())):
        lo, hi = v[v <= t], v[v > t]
        if lo.size == 0 or hi.size == 0 or lo.var() <= 1e-12 or hi.var() <= 1e-12:
            continue
        p1, p2 = lo.size / v.size, hi.size / v.size
        j = 1 + 2 * (p1 * np.log(lo.std()) + p2 * np.log(hi.std())) \
            - 2 * (p1 * np.log(p1) + p2 * np.log(p2))
        if j < best_j:
            best, best_j = t, j
    return best


# A small picture with gaps between its levels and a long bright tail.
SPARSE = {3: 5, 7: 1, 8: 2, 60: 4, 61: 9, 62: 6, 100: 2, 200: 3}


def sparse():
    return np.repeat(np.array(list(SPARSE), dtype=np.uint8), list(SPARSE.values())).reshape(1, -1)


for name in PICTURES + ["sparse"]:
    image = sparse() if name == "sparse" else levels("tests/data/micrographs/" + name)
    m2 = filters.threshold_multiotsu(image, classes=2)
    m3 = filters.threshold_multiotsu(image, classes=3)
    m4 = filters.threshold_multiotsu(image, classes=4)
    print('    {"%s", %d, {%d}, {%s}, {%s}, %d, %d, %.9f, %d, %.9f, %.9f, %.9f, %.9f},' % (
        name,
        filters.threshold_otsu(image),
        m2[0], ", ".join(str(int(t)) for t in m3), ", ".join(str(int(t)) for t in m4),
        filters.threshold_triangle(image),
        filters.threshold_isodata(image),
        filters.threshold_li(image),
        minimum_error(image),
        filters.threshold_mean(image),
        np.percentile(image, 10),
        np.percentile(image, 90), np.percentile(image, 37.5)))
