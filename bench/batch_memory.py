#!/usr/bin/python3
"""Peak memory of `sectex convert` over a folder tree of many documents.

Builds a tree of --documents documents (hard links to the corpus's .docx
files, copies where links cannot be made) in folders of 1000, converts it
with the command and prints the peak resident memory, the time and the
documents per second; then removes the tree and the output. Memory that
stays the same from 10,000 to 100,000 documents shows that nothing grows
with the number of documents.

    bench/batch_memory.py --cli build/release/bin/sectex --documents 10000,100000
"""

import argparse
import os
import resource
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent


def build_tree(corpus, root, count):
    documents = sorted(Path(corpus).glob("*.docx"))
    if not documents:
        raise SystemExit(f"no .docx documents in {corpus}")
    for i in range(count):
        folder = root / f"{i // 1000:04d}"
        if i % 1000 == 0:
            folder.mkdir(parents=True)
        source = documents[i % len(documents)]
        target = folder / f"{i:06d}-{source.name}"
        try:
            os.link(source, target)
        except OSError:
            shutil.copyfile(source, target)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    default_corpus = Path(os.environ.get("SECTEX_CORPUS", HERE.parents[1] / "shared" / "corpus")) / "docx"
    parser.add_argument("--corpus", default=default_corpus, help="folder of .docx files")
    parser.add_argument("--cli", required=True, help="the sectex command")
    parser.add_argument("--documents", default="10000,100000", help="comma-separated tree sizes")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--type", default="text")
    parser.add_argument("--work", default=None, help="where the tree and the output go (default $TMPDIR)")
    args = parser.parse_args()

    print(f"{'documents':>9} {'jobs':>4} {'seconds':>8} {'docs/s':>7} {'peak RSS MiB':>12}  summary")
    for count in (int(c) for c in args.documents.split(",")):
        work = Path(tempfile.mkdtemp(prefix="sectex-batch-", dir=args.work))
        try:
            build_tree(args.corpus, work / "in", count)
            command = ["/usr/bin/env", "--", args.cli, "convert", "-q", "-t", args.type, "-j", str(args.jobs),
                       str(work / "in"), "-o", str(work / "out")]
            # Each size runs in a child of its own, so that ru_maxrss is that run's peak alone.
            probe = ("import resource,subprocess,sys;"
                     "r=subprocess.run(sys.argv[1:],capture_output=True,text=True);"
                     "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss);"
                     "print(r.returncode);print(r.stderr.strip().splitlines()[-1] if r.stderr.strip() else '')")
            started = time.perf_counter()
            result = subprocess.run(["/usr/bin/python3", "-c", probe, *command], capture_output=True, text=True)
            seconds = time.perf_counter() - started
            peak_kib, code, summary = result.stdout.splitlines()[:3]
            print(f"{count:>9} {args.jobs:>4} {seconds:>8.1f} {count / seconds:>7.0f} {int(peak_kib) / 1024:>12.1f}"
                  f"  exit {code}: {summary}", flush=True)
        finally:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
