#!/usr/bin/python3
"""How conversion through the Python binding scales with cores.

Converts a DOCX corpus (SECTEX_CORPUS's docx/, else tests/corpus/docx),
repeated to --documents documents (2000 by default), each into its own
folder as `sectex convert` writes it, with 1, 2, 4 and all cores: threads
of one process (the module releases the GIL), and the worker processes of
a Dask LocalCluster on loopback. Prints documents per second and the
speed-up over one core of the same kind; with --modes command and --cli,
the same for the command's own threads (`-j`). With --scheduler it runs
once on a running Dask cluster, on all its workers, against one thread of
this machine.

    PYTHONPATH=build/release/python /usr/bin/python3 bench/python_scaling.py

Documents of the corpus that fail to convert (the damaged ones) are left
out, so that every task does the same kind of work. The output goes to
/dev/shm by default (--out), and each run's folder is removed after it.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import sectex
import sectex.dask

HERE = Path(__file__).resolve().parent


def corpus_documents(folder):
    documents = []
    for path in sorted(Path(folder).glob("*.docx")):
        try:
            sectex.toc(path)
            documents.append(str(path))
        except sectex.SectexError:
            pass
    return documents


def repeated(documents, count):
    return [documents[i % len(documents)] for i in range(count)]


def check(records):
    failed = [r for r in records if r["error"]]
    if failed:
        raise SystemExit(f"{len(failed)} conversions failed, first: {failed[0]['path']}: {failed[0]['error']}")


def run_threads(paths, cores, outdir):
    folders = sectex.dask._output_folders(paths, outdir)
    # A first small batch warms the caches and the page cache up.
    with ThreadPoolExecutor(cores) as pool:
        list(pool.map(sectex.dask.convert_one, paths[:cores * 2], [f + "-warm-up" for f in folders]))
    started = time.perf_counter()
    with ThreadPoolExecutor(cores) as pool:
        records = list(pool.map(sectex.dask.convert_one, paths, folders))
    elapsed = time.perf_counter() - started
    check(records)
    return elapsed


def time_on(client, paths, cores, outdir):
    # A first small batch warms every worker up (imports, module loading).
    sectex.dask.convert_many(paths[:cores * 2], os.path.join(outdir, "warm-up"), client=client)
    started = time.perf_counter()
    records = sectex.dask.convert_many(paths, os.path.join(outdir, "run"), client=client)
    elapsed = time.perf_counter() - started
    check(records)
    return elapsed


def run_processes(paths, cores, outdir):
    from distributed import Client, LocalCluster

    with LocalCluster(n_workers=cores, threads_per_worker=1, processes=True, host="127.0.0.1",
                      dashboard_address=None, silence_logs=40) as cluster, Client(cluster) as client:
        client.wait_for_workers(cores)
        return time_on(client, paths, cores, outdir)


def run_cluster(address, paths, outdir):
    """On a running cluster, with all its workers: (cores, seconds)."""
    from distributed import Client

    with Client(address) as client:
        cores = sum(client.nthreads().values())
        return cores, time_on(client, paths, cores, outdir)


def run_command(cli, paths, cores, outdir):
    # The command's own threads, for comparison: the same work without Python.
    started = time.perf_counter()
    result = subprocess.run([cli, "convert", "-j", str(cores), "-o", outdir, *paths], capture_output=True)
    elapsed = time.perf_counter() - started
    if result.returncode != 0:
        raise SystemExit(f"sectex convert exited {result.returncode}: {result.stderr.decode()[-500:]}")
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    extra = os.environ.get("SECTEX_CORPUS")
    parser.add_argument("--corpus", default=Path(extra) / "docx" if extra else HERE.parents[1] / "tests" / "corpus" / "docx",
                        help="folder of .docx files (default: SECTEX_CORPUS's docx/, else tests/corpus/docx)")
    parser.add_argument("--documents", type=int, default=2000)
    parser.add_argument("--cores", default=None, help="comma-separated core counts (default 1,2,4,all)")
    parser.add_argument("--modes", default="threads,processes",
                        help="threads, processes, and command (the sectex command's -j, with --cli)")
    parser.add_argument("--scheduler", default=None,
                        help="a running Dask cluster's scheduler (tcp://host:8786): mode cluster runs on all its "
                             "workers, with --out on a file system that they share")
    parser.add_argument("--cli", default=os.environ.get("SECTEX_CLI"), help="the sectex command, for --modes command")
    parser.add_argument("--out", default="/dev/shm" if os.path.isdir("/dev/shm") else None,
                        help="where the output folders go (default /dev/shm, so that the disk does not set the pace)")
    args = parser.parse_args()

    everything = os.cpu_count() or 1
    cores = sorted({int(c) for c in args.cores.split(",")} if args.cores else {c for c in (1, 2, 4) if c <= everything} | {everything})
    documents = corpus_documents(args.corpus)
    if not documents:
        raise SystemExit(f"no convertible documents in {args.corpus}")
    paths = repeated(documents, args.documents)
    megabytes = sum(os.path.getsize(p) for p in paths) / 1e6
    print(f"{len(paths)} documents ({len(documents)} distinct, {megabytes:.1f} MB of .docx), "
          f"{everything} cores, Python {sys.version.split()[0]}")
    print(f"{'mode':<10} {'cores':>5} {'seconds':>8} {'docs/s':>8} {'MB/s':>7} {'speed-up':>9} {'of linear':>9}")

    runners = {"threads": run_threads, "processes": run_processes,
               "command": lambda paths, count, outdir: run_command(args.cli, paths, count, outdir)}
    if args.scheduler:
        # Speed-up against one core of this machine's threads, as no cluster size can be chosen.
        outdir = tempfile.mkdtemp(prefix="sectex-scaling-", dir=args.out)
        try:
            base = len(paths) / run_threads(paths, 1, outdir)
        finally:
            shutil.rmtree(outdir, ignore_errors=True)
        outdir = tempfile.mkdtemp(prefix="sectex-scaling-", dir=args.out)
        try:
            count, seconds = run_cluster(args.scheduler, paths, outdir)
        finally:
            shutil.rmtree(outdir, ignore_errors=True)
        rate = len(paths) / seconds
        print(f"{'cluster':<10} {count:>5} {seconds:>8.2f} {rate:>8.0f} {megabytes / seconds:>7.1f} "
              f"{rate / base:>8.2f}x {rate / base / count:>8.0%}", flush=True)
        return
    for mode in args.modes.split(","):
        base = None
        for count in cores:
            outdir = tempfile.mkdtemp(prefix="sectex-scaling-", dir=args.out)
            try:
                seconds = runners[mode](paths, count, outdir)
            finally:
                shutil.rmtree(outdir, ignore_errors=True)
            rate = len(paths) / seconds
            base = base or rate
            speedup = rate / base
            print(f"{mode:<10} {count:>5} {seconds:>8.2f} {rate:>8.0f} {megabytes / seconds:>7.1f} "
                  f"{speedup:>8.2f}x {speedup / count:>8.0%}", flush=True)


if __name__ == "__main__":
    main()
