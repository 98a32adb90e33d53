#!/usr/bin/python3
"""Times how long `sectex convert` takes to end after SIGINT in its first pass.

Usage: cancel_latency.py [--sectex PATH] [--kind letters|same|comments] [--delays 0.1,0.2,...]
                         [--spool-in DIR]

letters: one section of 200,000 paragraphs of 300 random letters (a 60 MB
document.xml); same: 200,000 identical paragraphs of 300 letters (the same 60 MB,
deflated some 500 times, so that one read of the input feeds the parser for long);
comments: 300,000 distinct comments (bench/make_hostile_docx.py).
For each delay it starts a conversion, sends SIGINT after that many seconds and
prints the milliseconds from the signal to the process's end, its exit status
and whether anything was left on disk (the output folder, a staging folder or a
file in the conversion's own TMPDIR, a fresh folder under --spool-in, by default
the work folder). Only the standard library is used.
"""
import argparse
import os
import random
import signal
import string
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/word/document.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>'
    '</Types>')
PACKAGE_RELS = (
    '<?xml version="1.0" encoding="UTF-8"?>'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/'
    'officeDocument" Target="word/document.xml"/></Relationships>')


def write_letters(path, same=False, paragraphs=200_000, letters=300):
    rng = random.Random(1)
    alphabet = string.ascii_lowercase
    text = "".join(rng.choices(alphabet, k=letters))
    body = "".join(f"<w:p><w:r><w:t>{text if same else ''.join(rng.choices(alphabet, k=letters))}</w:t></w:r></w:p>"
                   for _ in range(paragraphs))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("[Content_Types].xml", CONTENT_TYPES)
        archive.writestr("_rels/.rels", PACKAGE_RELS)
        archive.writestr("word/document.xml", f'<w:document xmlns:w="{W}"><w:body>{body}</w:body></w:document>')


def write_document(kind, path):
    if kind in ("letters", "same"):
        write_letters(path, same=kind == "same")
    else:
        subprocess.run([sys.executable, os.path.join(HERE, "make_hostile_docx.py"), "comments", "300000", path],
                       check=True)


def left_behind(work, tmp):
    return [name for name in os.listdir(work) if name not in ("in.docx", os.path.basename(tmp))] + os.listdir(tmp)


def one_run(sectex, document, work, tmp, delay):
    env = dict(os.environ, TMPDIR=tmp)
    process = subprocess.Popen([sectex, "convert", document, "-o", os.path.join(work, "out")], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(delay)
    sent = time.monotonic()
    process.send_signal(signal.SIGINT)
    status = process.wait()
    elapsed = (time.monotonic() - sent) * 1000
    return elapsed, status, left_behind(work, tmp)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sectex", default=os.path.join(HERE, "..", "build", "release", "bin", "sectex"))
    parser.add_argument("--kind", choices=("letters", "same", "comments"), default="letters")
    parser.add_argument("--delays", default="0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9")
    parser.add_argument("--spool-in", help="the folder that holds the conversion's TMPDIR (its spool)")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work, tempfile.TemporaryDirectory(dir=args.spool_in or work) as tmp:
        document = os.path.join(work, "in.docx")
        write_document(args.kind, document)
        start = time.monotonic()
        subprocess.run([args.sectex, "convert", document, "-o", os.path.join(work, "whole")], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        print(f"{args.kind}: whole conversion {time.monotonic() - start:.2f} s")
        subprocess.run(["rm", "-rf", os.path.join(work, "whole")], check=True)
        print(f"{'SIGINT at s':>12} {'ms to exit':>11} {'exit':>5}  left on disk")
        for delay in (float(value) for value in args.delays.split(",")):
            elapsed, status, left = one_run(args.sectex, document, work, tmp, delay)
            print(f"{delay:12.2f} {elapsed:11.1f} {status:5d}  {' '.join(left) or 'nothing'}")
            subprocess.run(["rm", "-rf", os.path.join(work, "out")], check=True)
            for name in os.listdir(tmp):
                subprocess.run(["rm", "-rf", os.path.join(tmp, name)], check=True)


if __name__ == "__main__":
    main()
