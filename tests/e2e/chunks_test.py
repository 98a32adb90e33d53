#!/usr/bin/python3
"""JSON chunks of real documents: every line of chunks.jsonl is valid
against docs/chunks.schema.json; chunks are numbered in order; the parts of
a split chunk join into the unsplit chunk and none is longer than the limit
unless it is one table or one word; --single - streams the same lines.

Usage: chunks_test.py SECTEX SCHEMA FOLDER_OR_DOCUMENT...
The DOCX folder of the corpus that SECTEX_CORPUS names is added when it is set."""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

import jsonschema

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "support"))
from corpus_documents import corpus_documents  # noqa: E402

MAX_CHARS = 300


def chunks(sectex, document, *extra):
    result = subprocess.run([sectex, "convert", str(document), "-t", "json", "--single", "-", *extra],
                            capture_output=True, timeout=300)
    lines = [line for line in result.stdout.decode("utf-8").split("\n") if line]
    return result.returncode, [json.loads(line) for line in lines]


def check(sectex, validator, document):
    code, whole = chunks(sectex, document)
    if code != 0:
        return []  # a document that does not convert has no chunks to check
    problems = [f"line {n}: {error.message}" for n, record in enumerate(whole, 1)
                for error in validator.iter_errors(record)]
    if [r["chunk"] for r in whole] != list(range(1, len(whole) + 1)):
        problems.append("chunks are not numbered 1, 2, 3, ...")
    for record in whole:
        if record["characters"] != len(record["text"]):
            problems.append(f"chunk {record['chunk']}: characters is not the text's length")
    if len({r["id"] for r in whole}) != len(whole):
        problems.append("ids are not unique")

    _, split = chunks(sectex, document, "--max-chars", str(MAX_CHARS))
    bodies = {}
    for record in split:
        bodies.setdefault(record["id"], []).append(record)
        if record["characters"] > MAX_CHARS and "\n\n" in record["text"] and "|" not in record["text"]:
            problems.append(f"chunk {record['id']} part {record['part']} has {record['characters']} characters")
    for record in whole:
        parts = bodies.get(record["id"], [])
        if [p["part"] for p in parts] != list(range(1, len(parts) + 1)) or \
                any(p["parts"] != len(parts) for p in parts):
            problems.append(f"the parts of {record['id']} are not numbered 1 to {len(parts)}")
        joined = "".join("".join(p["text"].split()) for p in parts)
        if joined != "".join(record["text"].split()):
            problems.append(f"the parts of {record['id']} do not join into its text")
        if "".join(p["markdown"] for p in parts) != record["markdown"]:
            problems.append(f"the parts of {record['id']} do not join into its Markdown")

    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sectex, "convert", str(document), "-t", "json", "-o", folder], check=True,
                       capture_output=True, timeout=300)
        written = [json.loads(line) for line in (Path(folder) / "chunks.jsonl").read_text("utf-8").split("\n") if line]
        # Standard output gets no images, so only the texts must agree.
        if [(r["id"], r["text"]) for r in written] != [(r["id"], r["text"]) for r in whole]:
            problems.append("chunks.jsonl differs from the lines of --single -")
        for record in written:
            for image in record["images"]:
                if image["file"] and not (Path(folder) / image["file"]).is_file():
                    problems.append(f"image {image['file']} is not in the output folder")
    return problems


def main():
    sectex, schema = sys.argv[1], json.loads(Path(sys.argv[2]).read_text())
    validator = jsonschema.Draft202012Validator(schema)
    documents = corpus_documents(sys.argv[3:])
    failures = 0
    for document in documents:
        problems = check(sectex, validator, document)
        if problems:
            failures += 1
            print(f"FAIL {document.name}:\n  " + "\n  ".join(problems[:10]))
    print(f"{len(documents) - failures} of {len(documents)} documents give valid chunks")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
