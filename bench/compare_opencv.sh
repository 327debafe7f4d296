#!/usr/bin/env bash
# Particle measurement of velmora-cli beside OpenCV's connectedComponentsWithStats, on the same
# synthetic 1-bit BMP pictures (grain structures and random blobs of 2048, 4096 and 8192 pixels
# square), in one run, picture by picture, so that a busy machine slows both sides alike.
#
#   bench/compare_opencv.sh BUILD_DIR     (a Release build holding velmora-cli and make_synthetic)
#
# velmora: `measure --params Square --timing` gives the labelling time (phase "label"), and
# `measure --all --timing` the labelling plus every parameter routine (phase "label" and each
# "Calc..." phase); reading, table and output are not counted. OpenCV: the picture read from the
# same BMP, black as foreground, connectivity 4, one thread; only the call is timed. Every time is
# the best of 3. The peak resident memory is that of the whole `measure --all` process.
# Targets: labelling at most 1x OpenCV, labelling plus all parameters at most 2.5x.
# VELMORA_BENCH_SIZES overrides the sides ("2048 4096 8192").
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: bench/compare_opencv.sh BUILD_DIR" >&2
    exit 2
fi
build=$1
cli="$build/src/cli/velmora-cli"
generator="$build/bench/make_synthetic"
for program in "$cli" "$generator"; do
    if [ ! -x "$program" ]; then
        echo "compare_opencv.sh: $program is missing; build velmora-cli and make_synthetic in $build" >&2
        exit 1
    fi
done
if [ ! -x /usr/bin/time ]; then
    echo "compare_opencv.sh: /usr/bin/time is missing (install the time package)" >&2
    exit 1
fi
if ! /usr/bin/python3 -c 'import cv2, numpy' 2>/dev/null; then
    echo "compare_opencv.sh: /usr/bin/python3 cannot import cv2 (install python3-opencv)" >&2
    exit 1
fi

sizes=${VELMORA_BENCH_SIZES:-"2048 4096 8192"}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

pictures=()
for kind in grains blobs; do
    for side in $sizes; do
        picture="$work/$kind-$side.bmp"
        "$generator" "$kind" "$side" "$side" "$picture"
        pictures+=("$picture")
    done
done

/usr/bin/python3 - "$cli" "${pictures[@]}" <<'PYTHON'
import math
import os
import re
import subprocess
import sys
import time

import cv2
import numpy as np

REPETITIONS = 3
LABEL_TARGET = 1.0
ALL_TARGET = 2.5

cli, pictures = sys.argv[1], sys.argv[2:]


def velmora_run(picture, options):
    """One `measure` run: its phases in seconds, particle count and peak RSS in bytes."""
    # The peak comes from /usr/bin/time: a child started from this process directly would report
    # this process's own peak, which it inherits at the start, whenever that is the larger.
    rss_file = os.path.join(os.path.dirname(picture), "rss.txt")
    process = subprocess.run(
        ["/usr/bin/time", "-f", "%M", "-o", rss_file, cli, "measure", picture, *options,
         "--timing"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    errors = process.stderr.decode("utf-8")
    if process.returncode != 0:
        sys.exit("velmora-cli measure failed on %s:\n%s" % (picture, errors))
    caption = process.stdout[:process.stdout.index(b"\n")].decode("utf-8")
    phases = {}
    for line in errors.splitlines():
        name, _, seconds = line.partition("\t")
        if seconds:
            phases[name] = phases.get(name, 0.0) + float(seconds)
    count = int(re.search(r"Всего (\d+) частиц", caption).group(1))
    with open(rss_file) as rss:
        peak = int(rss.read().split()[-1]) * 1024
    return phases, count, peak


def velmora_times(picture):
    label = everything = math.inf
    peak = 0
    count = None
    for _ in range(REPETITIONS):
        phases, count, _ = velmora_run(picture, ["--params", "Square"])
        label = min(label, phases["label"])
        phases, count, rss = velmora_run(picture, ["--all"])
        everything = min(everything, phases["label"] +
                         sum(s for name, s in phases.items() if name.startswith("Calc")))
        peak = max(peak, rss)
    return label, everything, count, peak


def opencv_time(picture):
    grey = cv2.imread(picture, cv2.IMREAD_GRAYSCALE)
    foreground = (grey == 0).astype(np.uint8)
    cv2.setNumThreads(1)
    best = math.inf
    count = 0
    for _ in range(REPETITIONS):
        start = time.perf_counter()
        count, labels, stats, centroids = cv2.connectedComponentsWithStats(
            foreground, connectivity=4, ltype=cv2.CV_32S)
        best = min(best, time.perf_counter() - start)
        del labels, stats, centroids
    return best, count - 1, foreground.size  # label 0 is the background


header = ("%-13s %11s %9s %10s %10s %10s %9s %9s %10s" %
          ("picture", "pixels", "particles", "OpenCV", "label", "label+all", "label/CV",
           "all/CV", "peak RSS"))
print("times in ns per pixel, best of %d; peak RSS of `measure --all` in bytes per pixel"
      % REPETITIONS)
print(header)
print("-" * len(header))
worst_label = worst_all = 0.0
for picture in pictures:
    name = os.path.basename(picture)[:-len(".bmp")]
    cv_seconds, cv_count, pixels = opencv_time(picture)
    label, everything, count, peak = velmora_times(picture)
    if count != cv_count:
        print("warning: %s: velmora counts %d particles, OpenCV %d" % (name, count, cv_count))
    ns = lambda seconds: seconds * 1e9 / pixels
    label_ratio = label / cv_seconds
    all_ratio = everything / cv_seconds
    worst_label = max(worst_label, label_ratio)
    worst_all = max(worst_all, all_ratio)
    print("%-13s %11d %9d %10.2f %10.2f %10.2f %8.2fx %8.2fx %10.2f" %
          (name, pixels, count, ns(cv_seconds), ns(label), ns(everything), label_ratio,
           all_ratio, peak / pixels))
print()
print("labelling: worst %.2fx OpenCV (target <= %.1fx): %s" %
      (worst_label, LABEL_TARGET, "met" if worst_label <= LABEL_TARGET else "MISSED"))
print("labelling + all parameters: worst %.2fx OpenCV (target <= %.1fx): %s" %
      (worst_all, ALL_TARGET, "met" if worst_all <= ALL_TARGET else "MISSED"))
PYTHON
