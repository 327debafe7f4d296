#!/usr/bin/env bash
# Export of a large measurement table beside Python openpyxl's write-only mode, in one run: the
# table of a synthetic grain picture (about 100,000 particles, all nine parameters) written by
# `velmora-cli measure --all` as .xlsx and as CSV (the "write" phase of --timing), and the same grid
# written by openpyxl (numbers as numbers, texts as texts, the title merged over A1:F1, Arial 10).
# Prints seconds, CSV throughput and the peak memory of each process.
#
#   bench/compare_openpyxl.sh BUILD_DIR      (velmora-cli and make_synthetic built there)
#
# Targets: the .xlsx no slower than openpyxl; the CSV at least 100 MB/s; the export's peak memory
# under twice the table's own (peak of the .xlsx run against that of a run writing no file).
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: bench/compare_openpyxl.sh BUILD_DIR" >&2
    exit 2
fi
build=$1
cli="$build/src/cli/velmora-cli"
generator="$build/bench/make_synthetic"
if ! /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
    echo "compare_openpyxl.sh: /usr/bin/python3 cannot import openpyxl (python3-openpyxl)" >&2
    exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/velmora-openpyxl.XXXXXX")
trap 'rm -rf "$work"' EXIT

"$generator" grains 6000 6000 "$work/grains.bmp" >/dev/null
peak() { awk -F': ' '/Maximum resident set size/ {print $2}' "$1"; }
phase() { awk -F'\t' -v p="$1" '$1 == p {print $2}' "$2"; }

/usr/bin/time -v "$cli" measure "$work/grains.bmp" --all --separator , --csv /dev/null \
    --timing 2>"$work/none.err" >/dev/null
/usr/bin/time -v "$cli" measure "$work/grains.bmp" --all --separator , --csv "$work/t.xlsx" \
    --timing 2>"$work/xlsx.err" >/dev/null
/usr/bin/time -v "$cli" measure "$work/grains.bmp" --all --separator , --csv "$work/t.csv" \
    --timing 2>"$work/csv.err" >/dev/null
rows=$(($(wc -l <"$work/t.csv") - 1))
csv_bytes=$(stat -c %s "$work/t.csv")

/usr/bin/time -v /usr/bin/python3 - "$work/t.csv" "$work/py.xlsx" 2>"$work/py.err" <<'PY'
import csv, sys, time
from openpyxl import Workbook
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Font
from openpyxl.worksheet.cell_range import CellRange

source, target = sys.argv[1], sys.argv[2]
with open(source, encoding="utf-8-sig", newline="") as f:
    lines = list(csv.reader(f, delimiter=";"))
title, grid = lines[0][0], lines[1:]
start = time.perf_counter()
book = Workbook(write_only=True)
sheet = book.create_sheet()
font = Font(name="Arial", size=10)

def cell(text):
    try:
        value = float(text.replace(",", "."))
        c = WriteOnlyCell(sheet, value=value)
        c.number_format = "0.00" if "," in text else "0"
    except ValueError:
        c = WriteOnlyCell(sheet, value=text)
    c.font = font
    return c

sheet.merged_cells.ranges.append(CellRange("A1:F1"))
sheet.append([cell(title)])
sheet.append([])
for row in grid:
    sheet.append([cell(t) for t in row])
book.save(target)
print(f"{time.perf_counter() - start:.3f}", file=sys.stderr)
PY
py_seconds=$(grep -E '^[0-9.]+$' "$work/py.err" | tail -1)

ours_xlsx=$(phase write "$work/xlsx.err")
ours_csv=$(phase write "$work/csv.err")
printf 'table: %d rows, CSV %d bytes\n' "$rows" "$csv_bytes"
printf '%-22s %10s %14s\n' writer seconds "peak RSS (kB)"
printf '%-22s %10.3f %14s\n' "velmora .xlsx" "$ours_xlsx" "$(peak "$work/xlsx.err")"
printf '%-22s %10.3f %14s\n' "openpyxl write-only" "$py_seconds" "$(peak "$work/py.err")"
printf '%-22s %10.3f %14s   %.0f MB/s\n' "velmora CSV" "$ours_csv" "$(peak "$work/csv.err")" \
    "$(awk -v b="$csv_bytes" -v s="$ours_csv" 'BEGIN {print b / s / 1e6}')"
printf '%-22s %10s %14s   (the table without writing a file)\n' "velmora no file" - \
    "$(peak "$work/none.err")"
