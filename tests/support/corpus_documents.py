"""The documents a corpus check reads: the DOCX files of the folders (or the
single files) given, and of the corpus that SECTEX_CORPUS names (its docx/
folder) when it is set. A folder that does not exist, or no document at all,
ends the check with a failure: a missing input never passes as checked."""
import os
import sys
from pathlib import Path


def corpus_documents(arguments):
    folders = list(arguments)
    if os.environ.get("SECTEX_CORPUS"):
        folders.append(str(Path(os.environ["SECTEX_CORPUS"]) / "docx"))
    documents = []
    for argument in folders:
        path = Path(argument)
        if not path.exists():
            sys.exit(f"FAIL: {path} does not exist")
        documents += sorted(path.glob("*.docx")) if path.is_dir() else [path]
    if not documents:
        sys.exit("FAIL: no documents given")
    return documents
