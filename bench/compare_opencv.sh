#!/usr/bin/env bash
# Particle labelling of velmora beside OpenCV's connectedComponentsWithStats, on the same synthetic
# 1-bit BMP pictures (grain structures and random blobs of 2048, 4096 and 8192 pixels square), in
# one run, picture by picture, so that a busy machine slows both sides alike.
#
#   bench/compare_opencv.sh BUILD_DIR     (a Release build holding velmora-cli, make_synthetic and
#                                          label_repeat)
#
# Both sides are timed twice over, only the call itself:
#   cold  the first call in a fresh process: its memory is new to the process, and the first
#         touch of every page is paid inside the call (best of 3 processes per side);
#   warm  the calls after the first in one process (best of 5).
# velmora: label_repeat calls LabelParticles; OpenCV: the picture read from the same BMP, black as
# foreground, connectivity 4, one thread. The page faults are those of the cold call. Besides,
# `velmora-cli measure --all --timing` gives the labelling plus every parameter routine (phase
# "label" and each "Calc..." phase, cold, best of 3) and the peak resident memory of the process.
# Targets: labelling at most 1x OpenCV, cold and warm; labelling plus all parameters at most 2.5x
# OpenCV's cold labelling. VELMORA_BENCH_SIZES overrides the sides ("2048 4096 8192").
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: bench/compare_opencv.sh BUILD_DIR" >&2
    exit 2
fi
build=$1
cli="$build/src/cli/velmora-cli"
generator="$build/bench/make_synthetic"
repeat="$build/bench/label_repeat"
for program in "$cli" "$generator" "$repeat"; do
    if [ ! -x "$program" ]; then
        echo "compare_opencv.sh: $program is missing; build velmora-cli, make_synthetic and label_repeat in $build" >&2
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

/usr/bin/python3 - "$cli" "$repeat" "${pictures[@]}" <<'PYTHON'
import math
import os
import re
import subprocess
import sys

import cv2
import numpy as np

PROCESSES = 3    # fresh processes per side for the cold call
WARM_CALLS = 5   # calls after the first, in one process, for the warm figure
LABEL_TARGET = 1.0
ALL_TARGET = 2.5

cli, repeat, pictures = sys.argv[1], sys.argv[2], sys.argv[3:]

# One OpenCV process: the picture read and made foreground outside the timing, then `calls`
# labellings each timed alone; prints seconds, component count and minor page faults per call.
OPENCV_CALLS = r"""
import resource, sys, time
import cv2, numpy as np
grey = cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE)
foreground = (grey == 0).astype(np.uint8)
cv2.setNumThreads(1)
for _ in range(int(sys.argv[2])):
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt
    start = time.perf_counter()
    count, labels, stats, centroids = cv2.connectedComponentsWithStats(
        foreground, connectivity=4, ltype=cv2.CV_32S)
    seconds = time.perf_counter() - start
    faults = resource.getrusage(resource.RUSAGE_SELF).ru_minflt - faults
    del labels, stats, centroids
    print(seconds, count - 1, faults)  # label 0 is the background
"""


def opencv_calls(picture, calls):
    """(seconds, particles, faults) of each call in one fresh process."""
    output = subprocess.run([sys.executable, "-c", OPENCV_CALLS, picture, str(calls)],
                            check=True, capture_output=True, text=True).stdout
    return [(float(t), int(n), int(f)) for t, n, f in (line.split() for line in
                                                      output.splitlines())]


def velmora_calls(picture, calls):
    """(seconds, particles, faults) of each LabelParticles call in one fresh process."""
    output = subprocess.run([repeat, picture, str(calls)], check=True, capture_output=True,
                            text=True).stdout
    rows = [line.split("\t") for line in output.splitlines() if line.startswith("label\t")]
    return [(float(r[1]), int(r[2]), int(r[5])) for r in rows]


def cold_and_warm(run, picture):
    """Best cold call of fresh processes (with its faults), best warm call, particle count."""
    cold = min((run(picture, 1)[0] for _ in range(PROCESSES)), key=lambda call: call[0])
    warm = min(call[0] for call in run(picture, 1 + WARM_CALLS)[1:])
    return cold[0], cold[2], warm, cold[1]


def measure_all(picture):
    """Labelling plus every parameter of `measure --all` (best of fresh processes), peak RSS."""
    # The peak comes from /usr/bin/time: a child started from this process directly would report
    # this process's own peak, which it inherits at the start, whenever that is the larger.
    rss_file = os.path.join(os.path.dirname(picture), "rss.txt")
    best = math.inf
    peak = 0
    for _ in range(PROCESSES):
        process = subprocess.run(
            ["/usr/bin/time", "-f", "%M", "-o", rss_file, cli, "measure", picture, "--all",
             "--timing"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        errors = process.stderr.decode("utf-8")
        if process.returncode != 0:
            sys.exit("velmora-cli measure failed on %s:\n%s" % (picture, errors))
        phases = {}
        for line in errors.splitlines():
            name, _, seconds = line.partition("\t")
            if seconds:
                phases[name] = phases.get(name, 0.0) + float(seconds)
        best = min(best, phases["label"] +
                   sum(s for name, s in phases.items() if name.startswith("Calc")))
        with open(rss_file) as rss:
            peak = max(peak, int(rss.read().split()[-1]) * 1024)
    return best, peak


print("labelling in ns per pixel: cold = first call of a fresh process (best of %d), warm = "
      "later calls in one process (best of %d); faults = minor page faults of the cold call; "
      "label+all = `measure --all`, cold; peak RSS of `measure --all` in bytes per pixel"
      % (PROCESSES, WARM_CALLS))
header = ("%-13s %10s %8s | %8s %8s %7s %7s %7s | %8s %8s %7s | %9s %7s %8s" %
          ("picture", "pixels", "particles", "CV cold", "ours", "ratio", "CV flt", "our flt",
           "CV warm", "ours", "ratio", "label+all", "/CVcold", "peak RSS"))
print(header)
print("-" * len(header))
worst_cold = worst_warm = worst_all = 0.0
for picture in pictures:
    name = os.path.basename(picture)[:-len(".bmp")]
    cv_cold, cv_faults, cv_warm, cv_count = cold_and_warm(opencv_calls, picture)
    cold, faults, warm, count = cold_and_warm(velmora_calls, picture)
    everything, peak = measure_all(picture)
    if count != cv_count:
        print("warning: %s: velmora counts %d particles, OpenCV %d" % (name, count, cv_count))
    pixels = cv2.imread(picture, cv2.IMREAD_GRAYSCALE).size
    ns = lambda seconds: seconds * 1e9 / pixels
    worst_cold = max(worst_cold, cold / cv_cold)
    worst_warm = max(worst_warm, warm / cv_warm)
    worst_all = max(worst_all, everything / cv_cold)
    print("%-13s %10d %8d | %8.2f %8.2f %6.2fx %7d %7d | %8.2f %8.2f %6.2fx | %9.2f %6.2fx %8.2f" %
          (name, pixels, count, ns(cv_cold), ns(cold), cold / cv_cold, cv_faults, faults,
           ns(cv_warm), ns(warm), warm / cv_warm, ns(everything), everything / cv_cold,
           peak / pixels))
print()
for caption, worst, target in (("labelling, cold", worst_cold, LABEL_TARGET),
                               ("labelling, warm", worst_warm, LABEL_TARGET),
                               ("labelling + all parameters", worst_all, ALL_TARGET)):
    print("%s: worst %.2fx OpenCV (target <= %.1fx): %s" %
          (caption, worst, target, "met" if worst <= target else "MISSED"))
PYTHON
