#!/usr/bin/env python3
"""Replay an action scheme over an archive of micrographs on a Dask cluster.

Each worker replays the scheme on its pictures with the velmora module and sends back the
measured frames; they join one table in the order of the input pictures, which is written as
`velmora-cli run --table` writes it (a workbook for .xlsx, else the CSV), byte for byte the same
CSV for the same pictures, scheme and calibration.

    python3 dask_archive.py grains.sch micrographs/ --table table.xlsx \\
        --pixel-size 0.2252 --unit мкм                       # a LocalCluster on this machine
    python3 dask_archive.py grains.sch micrographs/ --table table.csv \\
        --scheduler tcp://10.0.0.5:8786                      # a cluster that is already running

Without --scheduler the cluster's workers are threads of this process, which run side by side
because the engine lets go of the interpreter lock; --processes starts worker processes instead.
The pictures and nothing else cross to the workers by name, so on a cluster of several machines
they must lie where every worker reads them under the same path (a shared file system).
"""

import time

STARTED = time.time()  # before any import, for --timing

import argparse  # noqa: E402  (the imports come after the clock starts)
import gc  # noqa: E402
import os  # noqa: E402
import sys  # noqa: E402
from pathlib import Path  # noqa: E402

import velmora  # noqa: E402

PICTURE_SUFFIXES = {".bmp", ".tif", ".tiff", ".png", ".jpg", ".jpeg"}


def replay(scheme, path, calibration):
    """Runs on a worker: the frames the scheme's measurement steps measured on one picture, and
    why its replay ended early (empty when it completed)."""
    try:
        result = velmora.run_scheme(scheme, path, return_image=False, **calibration)
    except velmora.VelmoraError as error:
        return [], str(error)
    if result.ending == "completed":
        return result.frames, ""
    return result.frames, f"ended at step {result.step} ({result.method}): {result.message}"


def replay_batch(scheme, paths, calibration):
    """Runs on a worker: `replay` over a run of consecutive pictures, so the cluster's cost per
    task is paid once per batch rather than once per picture."""
    return [replay(scheme, path, calibration) for path in paths]


def pictures_of(inputs):
    """The pictures named, a folder standing for its picture files in name order."""
    paths = []
    for name in inputs:
        path = Path(name)
        if path.is_dir():
            paths += sorted(p for p in path.iterdir()
                            if p.is_file() and p.suffix.lower() in PICTURE_SUFFIXES)
        else:
            paths.append(path)
    return paths


def calibration_of(args):
    if args.calibration:
        return {"calibration": args.calibration, "calibrations": args.calibrations,
                "separator": args.separator}
    if args.pixel_size or args.unit:
        # The pixel size goes as text so the calibration is named as velmora-cli names it.
        return {"spacing": args.pixel_size, "unit": args.unit, "separator": args.separator}
    return {"separator": args.separator}


class Timing:
    """The seconds of each phase of the run, written to stderr as "phase<TAB>seconds" lines
    when asked for (--timing), with the wall-clock times the script started and finished its
    work so that a caller timing the whole command can tell the interpreter's start and exit."""

    def __init__(self, enabled):
        self.enabled = enabled
        self.last = time.perf_counter()
        if enabled:
            print(f"started\t{STARTED:.6f}", file=sys.stderr)

    def phase(self, name):
        now = time.perf_counter()
        if self.enabled:
            print(f"{name}\t{now - self.last:.3f}", file=sys.stderr)
        self.last = now

    def finished(self):
        if self.enabled:
            print(f"finished\t{time.time():.6f}", file=sys.stderr)


def run(args, client, timing):
    scheme = velmora.load_scheme(args.scheme)  # refused here, before any picture, if no scheme
    paths = pictures_of(args.pictures)
    if not paths:
        raise SystemExit("dask_archive: no pictures given")
    calibration = calibration_of(args)
    # The scheme is sent once to every worker rather than with each picture.
    [scheme_future] = client.scatter([scheme], broadcast=True)
    batch = max(1, args.batch)
    batches = [[str(p) for p in paths[i:i + batch]] for i in range(0, len(paths), batch)]
    futures = client.map(replay_batch, [scheme_future] * len(batches), batches,
                         calibration=calibration, pure=False)
    timing.phase("submit")
    table = velmora.Table()
    failed = 0
    # Gathered one by one in input order, so the table's frames stand as velmora-cli run puts
    # them however the workers finished; frames of later pictures wait in the cluster's memory.
    index = 0
    for future in futures:
        results = future.result()
        future.release()
        for frames, ending in results:
            path = paths[index]
            index += 1
            for frame in frames:
                warning = table.add_frame(frame, separator=args.separator)
                if warning:
                    print(f"dask_archive: warning: {path}: {warning}", file=sys.stderr)
            if ending:
                failed += 1
            print(f"[{index}/{len(paths)}] {path}: {ending or 'done'}", file=sys.stderr)
    timing.phase("replay")
    table.write(args.table, separator=args.separator)
    timing.phase("table")
    return 1 if failed else 0


def local_cluster(workers, processes):
    """The LocalCluster the script replays on when no scheduler is given: `workers` workers
    (None: one per core) as threads of this process, or as processes."""
    import dask
    from dask.distributed import LocalCluster

    # The local cluster has no dashboard, so nothing reads what Dask samples for it: its
    # profiler's look at every worker thread each 10 ms, and the system and event loop monitors
    # each 0.5 s and 20 ms. Sampling less often leaves their time to the replay: it was half
    # the event loop's time while the workers replayed.
    dask.config.set({"distributed.worker.profile.enabled": False,
                     "distributed.admin.system-monitor.interval": "5s",
                     "distributed.admin.tick.interval": "1s"})
    if processes:
        # Dask starts its worker processes with MALLOC_TRIM_THRESHOLD_=65536, which makes the C
        # library hand every freed picture buffer back to the system and fault the next one in
        # afresh: reading a micrograph then takes 20 to 30 times as long. The workers keep the
        # library's own setting.
        environ = dict(dask.config.get("distributed.nanny.pre-spawn-environ", {}))
        environ.pop("MALLOC_TRIM_THRESHOLD_", None)
        dask.config.set({"distributed.nanny.pre-spawn-environ": environ})
        return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                            dashboard_address=None)
    # Workers as threads of this process: the engine lets go of the interpreter lock while it
    # replays, so they run side by side, start with no process to spawn and hand their frames
    # over without pickling them.
    return LocalCluster(n_workers=workers or os.cpu_count() or 1, threads_per_worker=1,
                        processes=False, dashboard_address=None)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("scheme", help="the action scheme (.sch)")
    parser.add_argument("pictures", nargs="+", help="picture files or folders of pictures")
    parser.add_argument("--table", required=True, help="the table: .xlsx workbook or CSV")
    parser.add_argument("--pixel-size", help="pixel size in --unit")
    parser.add_argument("--unit", help="км, м, см, мм, мкм or нм")
    parser.add_argument("--calibration", help="a calibration by name from the store")
    parser.add_argument("--calibrations", help="the calibration store (Tarirations.ini)")
    parser.add_argument("--separator", choices=[",", "."],
                        help="decimal separator (default: the locale's)")
    parser.add_argument("--scheduler", help="address of a running Dask scheduler "
                        "(tcp://host:8786); without it a LocalCluster is started here")
    parser.add_argument("--workers", type=int, help="LocalCluster workers (default: one per "
                        "core)")
    parser.add_argument("--processes", action="store_true",
                        help="LocalCluster workers as processes rather than threads of this one")
    parser.add_argument("--batch", type=int, default=8,
                        help="consecutive pictures replayed by one task (8)")
    parser.add_argument("--timing", action="store_true",
                        help="seconds of each phase (imports, cluster, submit, replay, table, "
                        "shutdown), on stderr")
    args = parser.parse_args(argv)
    timing = Timing(args.timing)

    from dask.distributed import Client

    timing.phase("imports")
    if args.scheduler:
        with Client(args.scheduler) as client:
            status = run(args, client, timing)
        timing.phase("shutdown")
        timing.finished()
        return status
    cluster = local_cluster(args.workers, args.processes)
    with cluster, Client(cluster) as client:
        timing.phase("cluster")
        status = run(args, client, timing)
    timing.phase("shutdown")
    timing.finished()
    return status


if __name__ == "__main__":
    status = main()
    # The interpreter's last collections at exit would walk every object the imported modules
    # made (Dask, tornado, numpy, pandas: 0.3 to 0.45 s here) only to find them still in use;
    # frozen, they are left to the system with the rest of the process.
    gc.freeze()
    sys.exit(status)
