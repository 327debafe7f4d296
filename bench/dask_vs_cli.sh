#!/usr/bin/env bash
# The Dask example (examples/python/dask_archive.py on a LocalCluster of 2 workers) against
# `velmora-cli run --jobs 2` over the same pictures, writing the table only. The pictures are the
# repository's real colour micrographs, the steel section (800 x 600) and the titanium alloy
# (1024 x 768) in turn, as copies under their own names. Two schemes, each over the same pictures:
#
#   measure  the scheme of bench/run_scheme.sh: binarization 112/144, small-object removal 20/0,
#            every parameter measured (a few milliseconds a picture);
#   grains   the grain-boundary reconstruction with velmora-cli grains' default options, then
#            every parameter of every grain (what an archive of etched sections is run for).
#
#   bench/dask_vs_cli.sh BUILD_DIR [PICTURES] [ROUNDS] [-- DASK_OPTIONS...]
#       (a build with -DVELMORA_PYTHON=ON; 200 pictures, 5 rounds; VELMORA_BENCH_SCHEMES names
#       the schemes to run, "measure grains" by default)
#
# Each round runs the two one after the other, so a machine shared with other work slows both
# alike; the medians over the rounds are reported. The Dask time is the whole command, as a user
# waits for it: the interpreter, importing Dask, starting the cluster, replaying and writing the
# table, shutting down. The script's own figures for each phase are given as well: the
# interpreter's start up to its first line, importing velmora and Dask, starting the cluster,
# submitting the tasks, replaying (from the tasks' submission to the last frame in the table),
# writing the table, shutting the cluster down and the interpreter's exit; and velmora-cli run's
# time on the first picture alone, which tells its own start-up from its cost per picture.
# Every round checks that the two tables are the same bytes.
#
# Each round also times Dask's floor: an interpreter that imports Dask, starts the local cluster
# as the script does by default, runs one empty task on it and shuts it down. No script on Dask
# takes less; the whole run less the floor is what replaying over Dask costs beyond it.
#
# Target: the Dask run within 1.3x of velmora-cli run's time.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: bench/dask_vs_cli.sh BUILD_DIR [PICTURES] [ROUNDS] [-- DASK_OPTIONS...]" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
shift
count=200
rounds=5
if [ $# -gt 0 ] && [ "$1" != "--" ]; then count=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" != "--" ]; then rounds=$1; shift; fi
if [ $# -gt 0 ] && [ "$1" = "--" ]; then shift; fi
dask_options=("$@")
root=$(cd "$(dirname "$0")/.." && pwd)
cli="$build/src/cli/velmora-cli"
python=${PYTHON:-/usr/bin/python3}
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-dask.XXXXXX")
trap 'rm -rf "$work"' EXIT
workers=2

tabulation='Method=Tabulation\r\nPerimeter=1\r\nSquare=1\r\nSmoothness=1\r\nLength=1\r\nThickness=1\r\nFormFactor=1\r\nDiameter=1\r\nDiameterGOST=1\r\nEllipseAng=1\r\nCalcSums=1\r\nCalcMiddles=1\r\nCalcStatistics=1\r\nCalcNumber=1\r\n'
printf '[Common]\r\nActions=3\r\n[Action1]\r\nMethod=Binarization\r\nLeft=112\r\nRight=144\r\n[Action2]\r\nMethod=TrashSweep\r\nMaxBlack=20\r\nMaxWhite=0\r\n[Action3]\r\n'"$tabulation" >"$work/measure.sch"
printf '[Common]\r\nActions=2\r\n[Action1]\r\nMethod=GrainBoundaries\r\nDarkGrains=0\r\nSigma=1\r\nDepth=5\r\nGap=2\r\nWidth=1\r\nMinGrain=0\r\n[Action2]\r\n'"$tabulation" >"$work/grains.sch"
mkdir "$work/images"
sources=("$root/tests/data/micrographs/steel_etched_rgb24.bmp"
         "$root/tests/data/micrographs/ti64_sem_rgb24.bmp")
for i in $(seq -w 1 "$count"); do
    cp "${sources[$((10#$i % 2))]}" "$work/images/micrograph$i.bmp"
done
first="$work/images/micrograph$(seq -w 1 "$count" | head -1).bmp"

# Dask's floor: the local cluster the script starts by default (worker threads, no dashboard and
# nothing sampled for one), taken from the script itself, one empty task, shut down.
cat >"$work/floor.py" <<FLOOR
import sys

sys.path.insert(0, "$root/examples/python")
from dask.distributed import Client
from dask_archive import local_cluster

if __name__ == "__main__":
    with local_cluster($workers, False) as cluster, Client(cluster) as client:
        client.submit(int, 1).result()
FLOOR

now() { date +%s.%N; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v c="$1" '{ print $c }' "$work/times" | median; }
# The Dask script's own phases, with the interpreter's start (up to the script's first line) and
# exit (after its last) told from the wall-clock times it gives.
value() { awk -F'\t' -v k="$1" '$1 == k { print $2 }' "$work/dask.timing"; }
export LC_ALL=C PYTHONPATH="$build/python"
phases=(interpreter imports cluster submit replay table shutdown exit)

bench_scheme() {
    local name=$1
    local scheme="$work/$name.sch"
    local round start end one_seconds cli_seconds dask_seconds floor_seconds row phase seconds
    : >"$work/times"
    echo "== scheme $name"
    for round in $(seq 1 "$rounds"); do
        start=$(now)
        "$cli" run "$scheme" "$first" --table "$work/one.csv" --pixel-size 0.2252 --unit мкм \
            --jobs "$workers" 2>/dev/null
        one_seconds=$(echo "$(now) - $start" | bc -l)
        start=$(now)
        "$cli" run "$scheme" "$work"/images/*.bmp --table "$work/cli.csv" \
            --pixel-size 0.2252 --unit мкм --jobs "$workers" 2>/dev/null
        cli_seconds=$(echo "$(now) - $start" | bc -l)
        start=$(now)
        "$python" "$root/examples/python/dask_archive.py" "$scheme" "$work/images" \
            --table "$work/dask.csv" --pixel-size 0.2252 --unit мкм --workers "$workers" \
            --timing ${dask_options[@]+"${dask_options[@]}"} 2>"$work/dask.timing"
        end=$(now)
        dask_seconds=$(echo "$end - $start" | bc -l)
        cmp -s "$work/cli.csv" "$work/dask.csv" ||
            { echo "dask_vs_cli.sh: the tables of $name differ" >&2; exit 1; }
        row="$cli_seconds $one_seconds $dask_seconds"
        for phase in "${phases[@]}"; do
            case $phase in
                interpreter) seconds=$(echo "$(value started) - $start" | bc -l) ;;
                exit) seconds=$(echo "$end - $(value finished)" | bc -l) ;;
                *) seconds=$(value "$phase") ;;
            esac
            row="$row $seconds"
        done
        start=$(now)
        "$python" "$work/floor.py" 2>"$work/floor.log" || { cat "$work/floor.log" >&2; exit 1; }
        floor_seconds=$(echo "$(now) - $start" | bc -l)
        row="$row $floor_seconds"
        printf 'round %d: cli %.2f s (one picture %.2f s), dask %.2f s (' "$round" \
            "$cli_seconds" "$one_seconds" "$dask_seconds"
        set -- $row
        shift 3
        for phase in "${phases[@]}"; do
            printf '%s %.2f, ' "$phase" "$1"
            shift
        done
        printf "Dask's floor %.2f)\n" "$1"
        echo "$row" >>"$work/times"
    done

    local cli_median one_median dask_median floor_median replay_median c fixed
    cli_median=$(column 1)
    one_median=$(column 2)
    dask_median=$(column 3)
    floor_median=$(column $((4 + ${#phases[@]})))
    printf '%d pictures, %d rounds, tables identical; medians:\n' "$count" "$rounds"
    printf 'velmora-cli run --jobs %d          %8.2f s\n' "$workers" "$cli_median"
    printf '  the same on one picture         %8.2f s\n' "$one_median"
    printf '  per further picture             %8.4f s\n' \
        "$(echo "($cli_median - $one_median) / ($count - 1)" | bc -l)"
    printf 'dask_archive.py, %d workers        %8.2f s\n' "$workers" "$dask_median"
    c=4
    fixed=0
    for phase in "${phases[@]}"; do
        seconds=$(column $c)
        printf '  %-31s %8.2f s\n' "$phase" "$seconds"
        [ "$phase" = replay ] || fixed=$(echo "$fixed + $seconds" | bc -l)
        [ "$phase" = replay ] && replay_median=$seconds
        c=$((c + 1))
    done
    printf '  all but the replay              %8.2f s\n' "$fixed"
    printf '  per picture replayed            %8.4f s\n' "$(echo "$replay_median / $count" | bc -l)"
    printf "Dask's floor (import, cluster,    %8.2f s\n" "$floor_median"
    printf '  one empty task, shut down)\n'
    printf 'ratio, whole run                  %8.2f (target <= 1.3)\n' \
        "$(echo "$dask_median / $cli_median" | bc -l)"
    printf 'ratio, replaying only             %8.2f\n' "$(echo "$replay_median / $cli_median" | bc -l)"
    printf "ratio, whole run less the floor   %8.2f\n" \
        "$(echo "($dask_median - $floor_median) / $cli_median" | bc -l)"
    printf "ratio, Dask's floor alone         %8.2f\n" "$(echo "$floor_median / $cli_median" | bc -l)"
}

for name in ${VELMORA_BENCH_SCHEMES:-measure grains}; do
    [ -f "$work/$name.sch" ] || { echo "dask_vs_cli.sh: no scheme $name" >&2; exit 2; }
    bench_scheme "$name"
done
