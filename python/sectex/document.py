"""Documents: one conversion job, its sections and their rendering."""

import contextlib
import json
import os
from dataclasses import dataclass
from typing import Optional, Tuple

from . import _sectex
from .errors import DocumentNotFoundError
from .options import KINDS, job_options


@dataclass(frozen=True)
class SubSection:
    title: str
    level: int
    anchor: int


@dataclass(frozen=True)
class Section:
    """One section of the index. ``number`` counts from 1 and ``chars`` is
    the number of characters of the section's body and notes, both as in
    the ``sections.json`` of ``sectex convert``; ``file`` is the section's
    file name where a folder was written. ``toc`` reads the index only and
    leaves ``chars`` None."""

    number: int
    title: str
    level: int
    anchor: int
    subsections: Tuple[SubSection, ...]
    chars: Optional[int] = None
    file: Optional[str] = None


@dataclass(frozen=True)
class Link:
    """A link target: the anchors of its section and of its heading, and the
    name ids that point to it."""

    section_anchor: int
    heading_anchor: int
    ids: Tuple[int, ...]


@dataclass(frozen=True)
class Name:
    """A name of the document (a link's address), by its id."""

    id: int
    text: str


def module_directory():
    """The folder of the sectex modules: $SECTEX_MODULE_DIR, else the ones
    installed with this package, else those of the build tree it was built
    in, else the host's own default."""
    named = os.environ.get("SECTEX_MODULE_DIR")
    if named:
        return named
    bundled = os.path.join(os.path.dirname(__file__), "modules")
    if os.path.isfile(os.path.join(bundled, "libsectex.so")):
        return bundled
    built = _sectex.build_module_directory
    if built and os.path.isfile(os.path.join(built, "libsectex.so")):
        return built
    return _sectex.default_module_directory()


def _section(entry, chars=None):
    subsections = tuple(SubSection(s["title"], s["level"], s["anchor"]) for s in entry["subsections"])
    return Section(entry["number"], entry["title"], entry["level"], entry["anchor"], subsections,
                   entry["chars"] if chars is None else chars, entry["file"])


def _checked_path(path):
    path = os.fspath(path)
    if not os.path.exists(path):
        raise DocumentNotFoundError("no such file", path=path)
    return path


_BUFFERS = (bytes, bytearray, memoryview)


class _Source:
    """What the extension reads (a path, a buffer, or the descriptor of a
    binary file) and its name for messages."""

    def __init__(self, document, name="", file=None):
        self.document = document
        self.name = name
        self._file = file

    @contextlib.contextmanager
    def opened(self):
        """While the extension opens the document: a file's descriptor at the
        file's own position, which its buffer may have read ahead of; the
        descriptor's offset is put back afterwards."""
        if self._file is None or not self._file.seekable():
            yield self.document
            return
        fd = self.document
        kept = os.lseek(fd, 0, os.SEEK_CUR)
        os.lseek(fd, self._file.tell(), os.SEEK_SET)
        try:
            yield fd
        finally:
            os.lseek(fd, kept, os.SEEK_SET)


def _source(document):
    """The _Source of a document: a path, a buffer, a binary file with a
    descriptor (read from its current position), or another binary file
    object, read into bytes first."""
    if isinstance(document, _BUFFERS):
        return _Source(document)
    if hasattr(document, "read"):
        name = getattr(document, "name", None)
        name = name if isinstance(name, str) else ""
        try:
            fd = document.fileno()
        except (AttributeError, OSError, ValueError):
            fd = None
        if fd is not None and "b" in getattr(document, "mode", "b"):
            return _Source(fd, name, document)
        data = document.read()
        if not isinstance(data, _BUFFERS):
            raise TypeError("a document file must be opened in binary mode ('rb')")
        return _Source(data, name)
    if isinstance(document, str) or hasattr(document, "__fspath__"):
        path = os.fspath(document)
        if isinstance(path, str):
            return _Source(_checked_path(path))
    raise TypeError(f"a document is a path, bytes, a bytearray, a memoryview or a binary file, not "
                    f"{type(document).__name__}")


def _checked_kind(kind):
    if kind not in KINDS:
        raise ValueError(f"kind must be one of {', '.join(KINDS)}, not {kind!r}")
    return kind


class Document:
    """A converted document. Its job stays open until ``close()`` (or the end
    of a ``with`` block), so that any section renders on demand; dropping
    the document releases it too.

    One document serves one thread at a time (calls from several threads
    wait for each other); different documents convert in parallel.
    """

    def __init__(self, document, kind="html", progress=None, cancel=None, **options):
        self._source = _source(document)
        #: The document's path; None for one in memory or an open file.
        self.path = self._source.document if isinstance(self._source.document, str) else None
        self.kind = _checked_kind(kind)
        self._options = options
        self._progress = progress
        self._cancel = cancel
        self._job = None
        self._companions = {}
        with self._source.opened() as source:
            self._job = _sectex.Job(source, self._source.name, kind, job_options(options), module_directory(),
                                    progress, cancel)
        self._sections = None

    def _open_job(self):
        if self._job is None:
            raise ValueError("the document is closed")
        return self._job

    def close(self):
        """Releases the job and everything it holds; a second call does
        nothing."""
        job, self._job = self._job, None
        if job is not None:
            job.close()
        companions, self._companions = self._companions, {}
        for companion in companions.values():
            companion.close()

    @property
    def closed(self):
        return self._job is None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __repr__(self):
        state = "closed" if self.closed else "open"
        shown = self.path or self._source.name or "<memory>"
        return f"<sectex.Document {shown!r} kind={self.kind!r} {state}>"

    @property
    def image_root(self):
        """The folder that the image references of rendered sections
        (``images/NAME``, as in a written folder) are relative to; the
        images appear there as sections render, and go at ``close()``."""
        return self._open_job().image_root()

    @property
    def charset(self):
        """The name of the output charset."""
        return self._open_job().charset_label()

    @property
    def sections(self):
        """The section index, in document order. The first call renders
        every section once to count its characters."""
        if self._sections is None:
            for _ in self.rendered_sections():
                pass
        return list(self._sections)

    def rendered_sections(self):
        """Yields every section with its body and its notes as strings,
        rendering each section once."""
        job = self._open_job()
        sections = []
        for entry in job.sections():
            body, notes, chars = job.render(entry["number"])
            section = _section(entry, chars)
            sections.append(section)
            yield section, job.decode(body), job.decode(notes)
        self._sections = sections

    @property
    def links(self):
        """The link targets of the document."""
        return [Link(e["section_anchor"], e["heading_anchor"], tuple(e["ids"])) for e in self._open_job().links()]

    @property
    def names(self):
        """The names of the document: the addresses of its links."""
        return [Name(e["id"], e["text"]) for e in self._open_job().names()]

    def _render(self, section):
        number = section.number if isinstance(section, Section) else section
        if isinstance(number, bool) or not isinstance(number, int):
            raise TypeError(f"a section is a Section or its number, not {section!r}")
        return self._open_job().render(number)

    def render_bytes(self, section):
        """The body of a section (a Section or its number from 1), rendered,
        in the output charset."""
        return self._render(section)[0]

    def render(self, section):
        """The body of a section (a Section or its number from 1), rendered,
        as a string."""
        return self._open_job().decode(self.render_bytes(section))

    def notes(self, section):
        """The notes and references that a section's body refers to,
        rendered as its file ends with them; empty when it has none."""
        return self._open_job().decode(self._render(section)[1])

    def _companion(self, kind):
        """A job of another kind over the same source, opened once."""
        if kind == self.kind:
            return self._open_job()
        self._open_job()
        job = self._companions.get(kind)
        if job is None:
            with self._source.opened() as source:
                job = _sectex.Job(source, self._source.name, kind, job_options(self._options), module_directory(),
                                  None, self._cancel)
            self._companions[kind] = job
        return job

    def markdown(self, section):
        """The body of a section (a Section or its number from 1) and its
        notes as Markdown."""
        number = section.number if isinstance(section, Section) else section
        job = self._companion("md")
        body, notes, _ = job.render(number)
        return job.decode(body) + job.decode(notes)

    def chunks(self, max_chars=None):
        """The document's JSON chunks as dicts, the records of
        ``chunks.jsonl`` (docs/chunks.md); chunks longer than ``max_chars``
        characters are split."""
        if max_chars is not None and (isinstance(max_chars, bool) or not isinstance(max_chars, int)
                                      or max_chars < 1):
            raise ValueError(f"max_chars must be a positive number, not {max_chars!r}")
        lines = self._companion("json").chunks(max_chars or 0)
        return [json.loads(line) for line in lines.split("\n") if line]

    def write(self, outdir):
        """Writes what ``sectex convert`` writes for the document into
        ``outdir`` and returns its sections, with their files."""
        return _write_folder(self._source, outdir, self.kind, self._progress, self._cancel,
                             self._options)[0]


def convert(document, kind="html", *, progress=None, cancel=None, **options):
    """Converts a document and returns its open Document.

    ``document`` is a path, the document's bytes (``bytes``, ``bytearray``,
    ``memoryview``, held unchanged while the Document is open) or a binary
    file object (read from its current position; a file without a
    descriptor is read into memory first).

    ``kind`` is "html", "text", "xml" or "md". ``progress(fraction)`` is called on
    the converting thread as rendering advances; a False answer (or an
    exception, which is raised again) cancels, as does ``cancel.set()`` on a
    ``sectex.CancelToken`` from any thread. Module options are keyword
    arguments named after the command's flags (see ``sectex.options``).
    """
    return Document(document, kind, progress, cancel, **options)


def convert_to_folder(document, outdir, kind="html", *, progress=None, cancel=None, **options):
    """What ``sectex convert PATH -o OUTDIR`` does: the table of contents,
    one file per section with its notes, the images and ``sections.json``,
    written under a temporary name and moved into place only when all of it
    succeeded. Returns the sections, with their files and characters."""
    return _write_folder(_source(document), outdir, kind, progress, cancel, options)[0]


def _write_folder(source, outdir, kind, progress, cancel, options, reader_threads=0):
    """convert_to_folder's sections, and the bytes of the folder, for a
    source as _source gives it. reader_threads: the threads that the reader
    may use for the document, 0 to let it choose."""
    kind, options = _checked_kind(kind), job_options(options)
    with source.opened() as document:
        entries, size = _sectex.convert_to_directory(document, source.name, os.fspath(outdir), kind, options,
                                                     module_directory(), progress, cancel, reader_threads)
    return [_section(entry) for entry in entries], size


def toc(document, **options):
    """The section tree of a document (a path, bytes or a binary file), as
    ``sectex toc`` reads it: the index without rendering (``chars`` is
    None)."""
    source, options = _source(document), job_options(options)
    with source.opened() as opened:
        entries = _sectex.read_section_tree(opened, source.name, options, module_directory())
    return [_section(entry) for entry in entries]
