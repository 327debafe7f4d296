#!/usr/bin/python3
"""Draws a grey micrograph of a polished, unetched longitudinal steel section for looking at the
inclusions dialog: a light, slightly uneven and noisy matrix with faint polishing scratches, dove
grey manganese sulfide stringers along the rolling direction (horizontal), dark oxide stringers
of small globules, dark elongated silicates, isolated globular oxides and one large globule.
Edges are softened as the optics soften them. Sizes are in micrometres at the given pixel size.

    inclusions_drawn_section.py OUT.bmp [--pixel-um 1.0] [--width 1420] [--height 710] [--seed 3]
"""
import argparse

import numpy as np
from PIL import Image
from scipy import ndimage


def ellipse(canvas, cx, cy, half_length, half_width, level):
    h, w = canvas.shape
    x0, x1 = int(max(0, cx - half_length - 2)), int(min(w, cx + half_length + 3))
    y0, y1 = int(max(0, cy - half_width - 2)), int(min(h, cy + half_width + 3))
    yy, xx = np.mgrid[y0:y1, x0:x1]
    inside = ((xx + 0.5 - cx) / half_length) ** 2 + ((yy + 0.5 - cy) / half_width) ** 2 <= 1
    canvas[y0:y1, x0:x1][inside] = level


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--pixel-um", type=float, default=1.0)
    parser.add_argument("--width", type=int, default=1420)
    parser.add_argument("--height", type=int, default=710)
    parser.add_argument("--seed", type=int, default=3)
    args = parser.parse_args()
    rng = np.random.default_rng(args.seed)
    um = 1.0 / args.pixel_um  # pixels per micrometre
    h, w = args.height, args.width

    yy, xx = np.mgrid[0:h, 0:w]
    matrix = 208 - 10 * ((xx - w / 2) ** 2 + (yy - h / 2) ** 2) / (w * w / 4 + h * h / 4)
    canvas = np.full((h, w), np.nan)
    for _ in range(6):  # polishing scratches, a little darker than the matrix
        y = rng.uniform(0, h)
        slope = rng.uniform(-0.6, 0.6)
        line = np.abs(yy - (y + slope * (xx - w / 2))) < 0.8
        matrix = np.where(line, matrix - 9, matrix)

    area = w * h / (um * um) / 1e6  # mm²
    for _ in range(max(1, int(10 * area))):  # sulfide stringers: one to three pieces in line
        cx, cy = rng.uniform(0, w), rng.uniform(0, h)
        for _ in range(rng.integers(1, 4)):
            length = rng.uniform(20, 140) * um
            ellipse(canvas, cx + length / 2, cy, length / 2, rng.uniform(1.2, 3.5) * um, 128)
            cx += length + rng.uniform(8, 35) * um
            cy += rng.uniform(-2, 2) * um
    for _ in range(max(1, int(5 * area))):  # oxide stringers of globules
        cx, cy = rng.uniform(0, w), rng.uniform(0, h)
        for _ in range(rng.integers(3, 12)):
            d = rng.uniform(3, 8) * um
            ellipse(canvas, cx, cy, d / 2, d / 2 * rng.uniform(0.7, 1.0), 45)
            cx += d + rng.uniform(4, 30) * um
            cy += rng.uniform(-2, 2) * um
    for _ in range(max(1, int(4 * area))):  # silicates
        length = rng.uniform(25, 120) * um
        ellipse(canvas, rng.uniform(0, w), rng.uniform(0, h), length / 2,
                rng.uniform(1.5, 4.5) * um, 60)
    for _ in range(max(1, int(14 * area))):  # globular oxides
        d = rng.uniform(3, 11) * um
        ellipse(canvas, rng.uniform(0, w), rng.uniform(0, h), d / 2, d / 2, 40)
    # One large globule, where it touches nothing drawn so far (it would merge with it).
    clear = 20 * um
    for _ in range(200):
        cx, cy = rng.uniform(clear, w - clear), rng.uniform(clear, h - clear)
        near = canvas[int(cy - clear):int(cy + clear), int(cx - clear):int(cx + clear)]
        if np.isnan(near).all():
            break
    ellipse(canvas, cx, cy, 11 * um, 10 * um, 35)

    picture = np.where(np.isnan(canvas), matrix, canvas)
    picture = ndimage.gaussian_filter(picture, 0.8 * um ** 0.5)
    picture += rng.normal(0, 4, picture.shape)
    Image.fromarray(np.clip(picture, 0, 255).astype(np.uint8), mode="L").save(args.out)


if __name__ == "__main__":
    main()
