"""Scale-out on Dask: many documents as Dask tasks, on local threads or
processes, or on any ``distributed`` cluster.

Each task converts one whole document, so a task's cost is one document's
and tasks share nothing: the same code runs on a laptop and on a cluster.
"""

import os
import time
from pathlib import Path

import dask
import dask.bag

from . import _sectex
from .document import convert, convert_to_folder
from .options import KINDS

#: The fields of a record of ``convert_many``, in order.
RECORD_FIELDS = ("path", "output", "sections", "bytes", "seconds", "error")


def _output_folders(paths, outdir):
    """One folder per document, named as ``sectex convert`` names them: the
    file's stem, with "-2", "-3", ... for a stem met before."""
    return [os.path.join(outdir, name) for name in _sectex.batch_folder_names(paths)]


def _folder_bytes(folder):
    return sum(entry.stat().st_size for entry in Path(folder).rglob("*") if entry.is_file())


def convert_one(path, output, kind="html", options=None):
    """Converts one document into the folder ``output`` and returns its
    record. A failure is a record with its error, never an exception."""
    started = time.perf_counter()
    record = dict.fromkeys(RECORD_FIELDS)
    record.update(path=os.fspath(path), output=os.fspath(output), sections=0, bytes=0)
    try:
        record["sections"] = len(convert_to_folder(path, output, kind, **(options or {})))
        record["bytes"] = _folder_bytes(output)
    except Exception as error:  # a record, so that one document cannot fail the batch
        record["error"] = f"{type(error).__name__}: {error}"
    record["seconds"] = time.perf_counter() - started
    return record


def convert_many(paths, outdir, client=None, *, kind="html", as_frame=False, scheduler="threads", **options):
    """Converts every document of ``paths`` into its own folder under
    ``outdir``, one Dask task per document, and returns one record per
    document, in the order of ``paths``: a dict of ``RECORD_FIELDS`` (the
    document, its folder, its number of sections, the bytes written, the
    seconds taken and the error, None on success).

    With a ``distributed`` client the tasks run on its cluster (``outdir``
    must then be a folder every worker can write, such as a shared file
    system); without one they run on Dask's local ``scheduler``, "threads"
    (the module releases the GIL) or "processes". With ``as_frame=True`` the
    records come as a Dask DataFrame. Other keyword arguments are the
    module's options, as ``sectex.convert`` takes them.
    """
    if kind not in KINDS:
        raise ValueError(f"kind must be one of {', '.join(KINDS)}, not {kind!r}")
    paths = [os.fspath(path) for path in paths]
    outdir = os.path.abspath(os.fspath(outdir))
    os.makedirs(outdir, exist_ok=True)
    folders = _output_folders(paths, outdir)
    if client is not None:
        futures = client.map(convert_one, paths, folders, kind=kind, options=options, pure=False)
        records = client.gather(futures)
    else:
        tasks = [dask.delayed(convert_one, pure=False)(p, f, kind, options) for p, f in zip(paths, folders)]
        records = list(dask.compute(*tasks, scheduler=scheduler))
    if as_frame:
        return _frame(records)
    return records


def _frame(records):
    import pandas
    import dask.dataframe

    table = pandas.DataFrame.from_records(records, columns=list(RECORD_FIELDS))
    table = table.astype({"sections": "int64", "bytes": "int64", "seconds": "float64"})
    return dask.dataframe.from_pandas(table, npartitions=max(1, min(len(table), os.cpu_count() or 1)))


def document_sections(path, kind="text", options=None):
    """The sections of one document as records of ``sections_bag``."""
    records = []
    with convert(path, kind, **(options or {})) as document:
        for section, body, notes in document.rendered_sections():
            records.append({
                "document": os.fspath(path),
                "number": section.number,
                "title": section.title,
                "level": section.level,
                kind: body,
                "notes": notes,
            })
    return records


def sections_bag(paths, *, kind="text", npartitions=None, **options):
    """A Dask bag of the sections of every document: one record per section
    with ``document``, ``number``, ``title``, ``level``, the rendered body
    under the key ``kind`` ("text", "html" or "xml") and its ``notes``.
    Nothing is read before the bag is computed; a document that fails fails
    the computation with its exception.
    """
    if kind not in KINDS:
        raise ValueError(f"kind must be one of {', '.join(KINDS)}, not {kind!r}")
    paths = [os.fspath(path) for path in paths]
    if npartitions is None:
        npartitions = max(1, min(len(paths), 4 * (os.cpu_count() or 1)))
    bag = dask.bag.from_sequence(paths, npartitions=max(1, npartitions))
    return bag.map(document_sections, kind=kind, options=options).flatten()
