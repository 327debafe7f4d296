#!/usr/bin/env bash
# velmora-cli run of the example scheme (binarization 112/144, small-object removal 20/0, the
# measurement with every parameter) over copies of the steel micrograph, with one job and with
# two, in one run, writing the table and the summary (no pictures). Prints images per second for each and the share of the time outside the
# routines themselves (reading, writing, the table) against the routines (the processing steps
# and the particle measurement), from `run --timing`.
#
#   bench/run_scheme.sh BUILD_DIR [COPIES]     (a Release build holding velmora-cli; COPIES 200)
#
# Targets: --jobs 2 at least 1.7x --jobs 1 on two cores; the overhead under 10 % of the routines.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: bench/run_scheme.sh BUILD_DIR [COPIES]" >&2
    exit 2
fi
build=$1
copies=${2:-200}
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$build/src/cli/velmora-cli"
if [ ! -x "$cli" ]; then
    echo "run_scheme.sh: $cli is missing" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

printf '[Common]\r\nActions=3\r\n[Action1]\r\nMethod=Binarization\r\nLeft=112\r\nRight=144\r\n[Action2]\r\nMethod=TrashSweep\r\nMaxBlack=20\r\nMaxWhite=0\r\n[Action3]\r\nMethod=Tabulation\r\nPerimeter=1\r\nSquare=1\r\nSmoothness=1\r\nLength=1\r\nThickness=1\r\nFormFactor=1\r\nDiameter=1\r\nDiameterGOST=1\r\nEllipseAng=1\r\nCalcSums=1\r\nCalcMiddles=1\r\nCalcStatistics=1\r\nCalcNumber=1\r\n' >"$work/example.sch"
mkdir "$work/images"
for i in $(seq -w 1 "$copies"); do
    cp "$root/tests/data/micrographs/steel_etched_rgb24.bmp" "$work/images/steel$i.bmp"
done

printf '%-6s %10s %10s %10s %10s %10s %10s %10s\n' jobs images/s wall read routines measure write table
declare -A rate
for jobs in 1 2; do
    mkdir -p "$work/out$jobs"
    "$cli" run "$work/example.sch" "$work"/images/*.bmp \
        --table "$work/out$jobs/table.csv" --summary "$work/out$jobs/summary.csv" \
        --pixel-size 0.2252 --unit мкм --jobs "$jobs" --timing 2>"$work/timing$jobs" >/dev/null
    eval "$(awk -F'\t' 'NF==2 {print $1"="$2}' "$work/timing$jobs")"
    rate[$jobs]=$(awk -v n="$images" -v w="$wall" 'BEGIN {printf "%.1f", n / w}')
    overhead=$(awk -v r="$read" -v wr="$write" -v t="$table" -v ro="$routines" -v m="$measure" \
        'BEGIN {printf "%.1f", 100 * (r + wr + t) / (ro + m)}')
    printf '%-6s %10s %10.3f %10.3f %10.3f %10.3f %10.3f %10.3f   overhead %s %%\n' "$jobs" \
        "${rate[$jobs]}" "$wall" "$read" "$routines" "$measure" "$write" "$table" "$overhead"
done
if ! cmp -s "$work/out1/table.csv" "$work/out2/table.csv"; then
    echo "run_scheme.sh: the tables of --jobs 1 and --jobs 2 differ" >&2
    exit 1
fi
awk -v a="${rate[1]}" -v b="${rate[2]}" 'BEGIN {printf "speed-up with 2 jobs: %.2fx\n", b / a}'
