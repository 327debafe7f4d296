#!/usr/bin/python3
"""Particle labelling side by side with OpenCV's connectedComponentsWithStats.

Both run on the same synthetic pictures (grain structures and random blobs, written by
particles_bench --write_pictures), in one run of this script, alternating picture by picture so
that a busy machine slows both alike. OpenCV labels 4-connected with one thread and gives the
area and box of every component; we time LabelParticles (labels and areas) and LabelParticles
followed by CalcAllParameters (all nine parameters). Each time is the best of several repetitions,
wall clock, with a fresh label map every time on both sides.

Usage: /usr/bin/python3 bench/particles_vs_opencv.py BUILD/bench/particles_bench [--sizes 2048 8192]
"""

import argparse
import json
import subprocess
import sys
import tempfile
import time

import cv2
import numpy as np


def opencv_times(picture, repetitions):
    cv2.setNumThreads(1)
    best_wall = best_cpu = float("inf")
    count = 0
    for _ in range(repetitions + 1):  # the first run only warms up
        wall, cpu = time.perf_counter(), time.process_time()
        count, labels, stats, centroids = cv2.connectedComponentsWithStats(
            picture, connectivity=4, ltype=cv2.CV_32S)
        wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
        del labels, stats, centroids
        best_wall, best_cpu = min(best_wall, wall), min(best_cpu, cpu)
    return best_wall, best_cpu, count - 1  # OpenCV counts the background as label 0


def our_times(bench, kind, side, repetitions):
    pattern = "^(LabelParticles|LabelAndAllParameters)/%s/%d/" % (kind, side)
    output = subprocess.run(
        [bench, "--benchmark_filter=" + pattern, "--benchmark_format=json",
         "--benchmark_repetitions=%d" % repetitions, "--benchmark_min_time=0"],
        check=True, capture_output=True, text=True).stdout
    results = {}
    for run in json.loads(output)["benchmarks"]:
        if run.get("run_type") != "iteration":
            continue
        name = run["run_name"].split("/")[0]
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[run["time_unit"]]
        wall, cpu = run["real_time"] * scale, run["cpu_time"] * scale
        old = results.get(name, (float("inf"), float("inf"), 0))
        results[name] = (min(old[0], wall), min(old[1], cpu), int(run["particles"]))
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("bench", help="path of the particles_bench program")
    parser.add_argument("--sizes", type=int, nargs="+", default=[2048, 4096, 8192])
    parser.add_argument("--repetitions", type=int, default=5)
    args = parser.parse_args()

    rows = []
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([args.bench, "--write_pictures=" + folder], check=True,
                       capture_output=True)
        for kind in ("grains", "blobs"):
            for side in args.sizes:
                picture = np.load("%s/%s_%d.npy" % (folder, kind, side))
                cv_wall, cv_cpu, cv_count = opencv_times(picture, args.repetitions)
                ours = our_times(args.bench, kind, side, args.repetitions)
                rows.append((kind, side, cv_wall, cv_cpu, cv_count, ours))
                del picture

    print("ns per pixel, best of %d; ratio = ours / OpenCV (wall clock)" % args.repetitions)
    print("%-14s %10s %18s %18s %6s %18s %6s" % (
        "picture", "particles", "OpenCV wall/cpu", "label wall/cpu", "ratio",
        "label+all wall/cpu", "ratio"))
    ok = True
    for kind, side, cv_wall, cv_cpu, cv_count, ours in rows:
        pixels = float(side) * side
        label_wall, label_cpu, count = ours["LabelParticles"]
        all_wall, all_cpu, _ = ours["LabelAndAllParameters"]
        if count != cv_count:
            print("particle counts differ: ours %d, OpenCV %d" % (count, cv_count))
            ok = False

        def ns(seconds):
            return seconds * 1e9 / pixels

        print("%-14s %10d %8.2f / %7.2f %8.2f / %7.2f %6.2f %8.2f / %7.2f %6.2f" % (
            "%s %d" % (kind, side), count, ns(cv_wall), ns(cv_cpu), ns(label_wall),
            ns(label_cpu), label_wall / cv_wall, ns(all_wall), ns(all_cpu),
            all_wall / cv_wall))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
