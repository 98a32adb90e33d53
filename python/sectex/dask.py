"""Scale-out on Dask: many documents as Dask tasks, on local threads or
processes, or on any ``distributed`` cluster.

Each task converts whole documents, a few of them, and tasks share
nothing: the same code runs on a laptop and on a cluster.

A task builds each document's folder in a staging folder of its run
(``OUTDIR/.sectex-dask-*``) and moves it into place whole, marked complete
as ``sectex convert`` marks the folders of a batch. A worker that dies in the
middle leaves its half-built folders there, never in ``OUTDIR``; the
scheduler runs its tasks again on another worker, whose folders replace any
that the dead one had already moved, and the staging folder goes when the
run ends.
"""

import errno
import os
import shutil
import socket
import tempfile
import time
import uuid

import dask
import dask.bag

from . import _sectex
from .document import _source, _write_folder, convert
from .errors import _BY_KIND, SectexError
from .options import KINDS, job_options

#: The fields of a record of ``convert_many``, in order.
RECORD_FIELDS = ("path", "output", "sections", "bytes", "seconds", "error", "exit_code", "host")

#: The fields of a record of ``failures``: a line of ``sectex convert``'s failures.jsonl.
FAILURE_FIELDS = ("path", "exit_code", "message")

_EXIT_CODES = {error: kind for kind, error in _BY_KIND.items()}


def _exit_code(error):
    """The exit code that ``sectex convert`` gives a failure like error."""
    for kind in type(error).__mro__:
        if kind in _EXIT_CODES:
            return _EXIT_CODES[kind]
    return 1 if isinstance(error, SectexError) else 10


def _output_folders(paths, outdir):
    """One folder per document, named as ``sectex convert`` names them: the
    file's stem, with "-2", "-3", ... for a stem met before."""
    return [os.path.join(outdir, name) for name in _sectex.batch_folder_names(paths)]


def _put_in_place(built, output, scratch):
    """Moves the folder built into output's place, replacing a folder that a
    run of the same document left there (by a worker that died after its
    move): output is whole before and after, never half-written."""
    os.makedirs(os.path.dirname(output) or ".", exist_ok=True)
    for attempt in range(3):
        try:
            os.rename(built, output)
            return
        except OSError as error:
            if error.errno not in (errno.ENOTEMPTY, errno.EEXIST) or attempt == 2:
                raise
        old = os.path.join(scratch, f"old-{attempt}")
        try:
            os.rename(output, old)
        except FileNotFoundError:
            pass  # another run of the document moved it away first


def convert_one(path, output, kind="html", options=None, staging=None, *, reader_threads=0):
    """Converts one document into the folder ``output`` and returns its
    record. A failure is a record with its error, never an exception.

    With ``staging`` (a folder on the same file system as ``output``) the
    folder is built there and moved into place whole, marked complete.
    ``reader_threads`` is what the reader may use for the document (0: it
    chooses)."""
    started = time.perf_counter()
    record = dict.fromkeys(RECORD_FIELDS)
    record.update(path=os.fspath(path), output=os.fspath(output), sections=0, bytes=0, exit_code=0,
                  host=socket.gethostname())
    scratch = None
    try:
        if staging is None:
            sections, size = _write_folder(_source(path), output, kind, None, None, options or {}, reader_threads)
        else:
            os.makedirs(staging, exist_ok=True)
            scratch = tempfile.mkdtemp(prefix="document-", dir=staging)
            built = os.path.join(scratch, "folder")
            sections, size = _write_folder(_source(path), built, kind, None, None, options or {}, reader_threads)
            _sectex.mark_complete(os.fspath(path), built)
            _put_in_place(built, os.fspath(output), scratch)
        record.update(sections=len(sections), bytes=size)
    except Exception as error:  # a record, so that one document cannot fail the batch
        record["error"] = f"{type(error).__name__}: {getattr(error, 'message', error)}"
        record["exit_code"] = _exit_code(error)
    finally:
        if scratch is not None:
            shutil.rmtree(scratch, ignore_errors=True)
    record["seconds"] = time.perf_counter() - started
    return record


def failures(records):
    """The records of the documents that did not convert, as the lines of
    ``sectex convert``'s failures.jsonl: ``FAILURE_FIELDS``."""
    return [{"path": r["path"], "exit_code": r["exit_code"], "message": r["error"].split(": ", 1)[-1]}
            for r in records if r["error"]]


def convert_batch(items, kind="html", options=None, staging=None):
    """Converts (document, folder) pairs one after the other: one Dask task.
    The cluster's workers already fill the cores, one document each, so a
    document keeps to one thread: a reader's own would oversubscribe them."""
    return [convert_one(path, output, kind, options, staging, reader_threads=1) for path, output in items]


def _per_task(count, workers):
    # Tasks of about a tenth of a second: a document takes milliseconds, and a
    # task costs the scheduler about one; four tasks a worker keep the load even.
    return max(1, min(32, count // (4 * max(1, workers))))


def _checked(kind, options):
    """Refuses a wrong kind or option before any task starts."""
    if kind not in KINDS:
        raise ValueError(f"kind must be one of {', '.join(KINDS)}, not {kind!r}")
    _sectex.check_options(kind, job_options(options))


def convert_many(paths, outdir, client=None, *, kind="html", as_frame=False, scheduler="threads", per_task=None,
                 **options):
    """Converts every document of ``paths`` into its own folder under
    ``outdir`` and returns one record per document, in the order of
    ``paths``: a dict of ``RECORD_FIELDS`` (the document, its folder, its
    number of sections, the bytes written, the seconds taken, the error (None
    on success), the exit code that ``sectex convert`` would give it (0 on
    success) and the host whose worker wrote the folder). A document that
    fails is a record with its error; ``failures`` picks those records out.

    Every folder is built in a staging folder under ``outdir`` and moved into
    place whole: a worker that dies mid-run leaves no half-written folder,
    and the documents of its tasks are converted again on the others.

    With a ``distributed`` client the tasks run on its cluster (``outdir`` is
    a folder that every worker can write: a shared file system, or a local
    path of each machine, each then holding the folders its workers wrote,
    as the records' ``host`` says); without one they run on Dask's local ``scheduler``, "threads"
    (the module releases the GIL) or "processes". Each task converts
    ``per_task`` documents (by default enough to keep the scheduler's
    overhead small and every worker busy). With ``as_frame=True`` the records
    come as a Dask DataFrame. Other keyword arguments are the module's
    options, as ``sectex.convert`` takes them.
    """
    _checked(kind, options)
    paths = [os.fspath(path) for path in paths]
    outdir = os.path.abspath(os.fspath(outdir))
    os.makedirs(outdir, exist_ok=True)
    items = list(zip(paths, _output_folders(paths, outdir)))
    if per_task is None:
        workers = sum(client.nthreads().values()) if client is not None else (os.cpu_count() or 1)
        per_task = _per_task(len(items), workers)
    batches = [items[i:i + per_task] for i in range(0, len(items), per_task)]
    staging = os.path.join(outdir, f".sectex-dask-{uuid.uuid4().hex}")
    try:
        if client is not None:
            futures = client.map(convert_batch, batches, kind=kind, options=options, staging=staging, pure=False)
            results = client.gather(futures)
        else:
            tasks = [dask.delayed(convert_batch, pure=False)(batch, kind, options, staging) for batch in batches]
            results = dask.compute(*tasks, scheduler=scheduler)
    finally:
        shutil.rmtree(staging, ignore_errors=True)
    records = [record for result in results for record in result]
    if as_frame:
        return _frame(records)
    return records


def _frame(records):
    import pandas
    import dask.dataframe

    table = pandas.DataFrame.from_records(records, columns=list(RECORD_FIELDS))
    table = table.astype({"sections": "int64", "bytes": "int64", "seconds": "float64", "exit_code": "int64"})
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
    under the key ``kind`` ("text", "html", "xml" or "md") and its ``notes``.
    Nothing is read before the bag is computed; a document that fails fails
    the computation with its exception.
    """
    _checked(kind, options)
    paths = [os.fspath(path) for path in paths]
    if npartitions is None:
        npartitions = max(1, min(len(paths), 4 * (os.cpu_count() or 1)))
    bag = dask.bag.from_sequence(paths, npartitions=max(1, npartitions))
    return bag.map(document_sections, kind=kind, options=options).flatten()


def document_chunks(path, max_chars=None, options=None):
    """The JSON chunks of one document (docs/chunks.md), as ``chunks_many``
    gives them."""
    with convert(path, "json", **(options or {})) as document:
        return document.chunks(max_chars=max_chars)


def chunks_many(paths, *, max_chars=None, as_frame=False, npartitions=None, **options):
    """The JSON chunks of every document, for embedding pipelines: a Dask bag
    of the records of ``chunks.jsonl``, one per section and sub-section (or
    part of one, with ``max_chars``), or with ``as_frame`` a Dask DataFrame of
    their flat fields (``document`` becomes ``file`` and ``document_title``;
    notes, links and images stay lists). Nothing is read before it is
    computed; a document that fails fails the computation with its exception.
    """
    _checked("json", options)
    paths = [os.fspath(path) for path in paths]
    if npartitions is None:
        npartitions = max(1, min(len(paths), 4 * (os.cpu_count() or 1)))
    bag = dask.bag.from_sequence(paths, npartitions=max(1, npartitions))
    bag = bag.map(document_chunks, max_chars=max_chars, options=options).flatten()
    if not as_frame:
        return bag

    def flat(record):
        row = dict(record)
        document = row.pop("document")
        row["file"], row["document_title"] = document["file"], document["title"]
        return row

    return bag.map(flat).to_dataframe()
