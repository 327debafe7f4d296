#!/usr/bin/env bash
# Huge pages without stalls: the first labelling of a fresh process (cold; its memory is new and
# each page is faulted in during the call) on free memory as it comes, then again while
# fragment_memory holds memory in pieces smaller than a huge page, so that a huge page needs
# compaction first (where the kernel has no whole free ones left: "free 2M" tells).
#
#   bench/huge_pages.sh BUILD_DIR... (Release builds holding make_synthetic, label_repeat and
#                                     fragment_memory; several builds are run side by side,
#                                     process by process, so a busy machine slows them alike)
#
# fragment_memory takes memory until the kernel has fewer than VELMORA_FRAGMENT_FREE (default 64)
# whole free 2 MiB blocks, at most VELMORA_FRAGMENT_MB (default 16384) and never leaving less than
# VELMORA_KEEP_AVAILABLE_MB (default 4096) available; half of it comes back free in single pages.
# VELMORA_BENCH_SIDE (default 8192) the side of the grain picture;
# VELMORA_BENCH_RUNS (default 5) the fresh processes per build and state. Prints the wall time of
# the labelling call (best, median, worst), its kernel time and page faults (median run), and how
# many whole 2 MiB blocks the kernel had free.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: bench/huge_pages.sh BUILD_DIR..." >&2
    exit 2
fi
builds=("$@")
side=${VELMORA_BENCH_SIDE:-8192}
runs=${VELMORA_BENCH_RUNS:-5}
fragment=${VELMORA_FRAGMENT_MB:-16384}
fragment_free=${VELMORA_FRAGMENT_FREE:-64}
keep_available=${VELMORA_KEEP_AVAILABLE_MB:-4096}
for build in "${builds[@]}"; do
    for program in make_synthetic label_repeat fragment_memory; do
        if [ ! -x "$build/bench/$program" ]; then
            echo "huge_pages.sh: $build/bench/$program is missing" >&2
            exit 1
        fi
    done
done
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-hugepages.XXXXXX")
holder=
cleanup() {
    if [ -n "$holder" ]; then
        exec 3>&-
        wait "$holder" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

picture="$work/grains-$side.bmp"
"${builds[0]}/bench/make_synthetic" grains "$side" "$side" "$picture"

# Whole free blocks of 2 MiB or more, counted in 2 MiB, outside the DMA zone.
free_huge() {
    awk '$4 != "DMA" { for (i = 14; i <= NF; ++i) n += $i * 2 ^ (i - 14) } END { print n }' \
        /proc/buddyinfo
}

measure() {  # state
    local state=$1
    for build in "${builds[@]}"; do
        : >"$work/$(basename "$build").$state"
    done
    for ((run = 0; run < runs; ++run)); do
        for build in "${builds[@]}"; do
            "$build/bench/label_repeat" "$picture" 1 | grep '^label' \
                >>"$work/$(basename "$build").$state"
        done
    done
    for build in "${builds[@]}"; do
        sort -t$'\t' -k2,2g "$work/$(basename "$build").$state" | awk -F'\t' -v name="$build" \
            -v state="$state" -v free="$(free_huge)" '
            { wall[NR] = $2; sys[NR] = $5; faults[NR] = $6 }
            END {
                m = int((NR + 1) / 2)
                printf "%-28s %-10s %8.3f %8.3f %8.3f %8.3f %9d %8d\n", name, state, wall[1],
                       wall[m], wall[NR], sys[m], faults[m], free
            }'
    done
}

printf "%-28s %-10s %8s %8s %8s %8s %9s %8s\n" build memory best median worst "sys(med)" \
    "faults" "free 2M"
measure fresh
exec 3> >("${builds[0]}/bench/fragment_memory" "$fragment" "$fragment_free" "$keep_available" \
    >"$work/holder.out")
holder=$!
for _ in $(seq 1 3000); do
    grep -q ready "$work/holder.out" 2>/dev/null && break
    sleep 0.1
done
echo "fragment_memory $(cat "$work/holder.out")"
measure fragmented
