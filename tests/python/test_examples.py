"""The example scripts: the Dask archive run gives velmora-cli run's table, and the one-picture
measurement draws its plot."""

import os
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import MICROGRAPHS, SCHEME, STEEL_GRAINS

EXAMPLES = Path(__file__).resolve().parents[2] / "examples" / "python"
PICTURES = [MICROGRAPHS / "steel_etched_rgb24.bmp", MICROGRAPHS / "steel_etched_gray16.tif",
            MICROGRAPHS / "steel_etched_gray8.bmp"]
CALIBRATION = ["--pixel-size", "0.225225", "--unit", "мкм"]


def run_example(script, *args, cwd):
    result = subprocess.run([sys.executable, EXAMPLES / script, *map(str, args)], cwd=cwd,
                            capture_output=True, text=True, env={**os.environ, "LC_ALL": "C"},
                            timeout=600)
    return result


@pytest.mark.parametrize("suffix", [".csv", ".xlsx"])
def test_dask_archive_gives_the_table_of_cli_run(cli, tmp_path, suffix):
    # The pictures in an order that is not their names' order: rows follow the input order.
    cli("run", SCHEME, *PICTURES, "--table", tmp_path / ("cli" + suffix), "--jobs", 2,
        *CALIBRATION)
    result = run_example("dask_archive.py", SCHEME, *PICTURES, "--table",
                         tmp_path / ("dask" + suffix), "--workers", 2, *CALIBRATION,
                         cwd=tmp_path)
    assert result.returncode == 0, result.stderr[-3000:]
    ours, theirs = tmp_path / ("dask" + suffix), tmp_path / ("cli" + suffix)
    if suffix == ".csv":
        assert ours.read_bytes() == theirs.read_bytes()
        assert len(ours.read_text(encoding="utf-8-sig").splitlines()) > 100
    else:
        openpyxl = pytest.importorskip("openpyxl")
        sheets = [openpyxl.load_workbook(p).active for p in (ours, theirs)]
        assert sheets[0].title == sheets[1].title
        assert [[c.value for c in row] for row in sheets[0].iter_rows()] == \
               [[c.value for c in row] for row in sheets[1].iter_rows()]


def test_dask_archive_takes_a_folder_in_name_order(cli, tmp_path):
    folder = tmp_path / "archive"
    folder.mkdir()
    for picture in PICTURES[:2]:
        (folder / picture.name).symlink_to(picture)
    (folder / "notes.txt").write_text("not a picture")
    cli("run", SCHEME, *sorted(folder.glob("*.bmp")) + sorted(folder.glob("*.tif")),
        "--table", tmp_path / "cli.csv", "--jobs", 2)
    result = run_example("dask_archive.py", SCHEME, folder, "--table", tmp_path / "dask.csv",
                         "--workers", 1, "--timing", cwd=tmp_path)
    assert result.returncode == 0, result.stderr[-3000:]
    assert (tmp_path / "dask.csv").read_bytes() == (tmp_path / "cli.csv").read_bytes()
    # --timing gives every phase once, in the order they run, as the benchmark reads them.
    timing = dict(line.split("\t") for line in result.stderr.splitlines() if "\t" in line)
    assert list(timing) == ["started", "imports", "cluster", "submit", "replay", "table",
                            "shutdown", "finished"]
    assert float(timing["started"]) <= float(timing["finished"])
    assert all(float(timing[phase]) >= 0 for phase in list(timing)[1:-1])


def test_dask_archive_reports_a_picture_it_cannot_read(tmp_path):
    broken = tmp_path / "broken.bmp"
    broken.write_bytes(b"BM" + bytes(10))
    result = run_example("dask_archive.py", SCHEME, PICTURES[0], broken, "--table",
                         tmp_path / "t.csv", "--workers", 1, cwd=tmp_path)
    assert result.returncode == 1
    assert "broken.bmp" in result.stderr and (tmp_path / "t.csv").exists()


def test_measure_one_draws_the_distribution(tmp_path):
    plot = tmp_path / "sizes.png"
    result = run_example("measure_one.py", STEEL_GRAINS, "--pixel-size", "0.225225",
                         "--unit", "мкм", "--plot", plot, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert "particles: 226" in result.stdout
    assert plot.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
