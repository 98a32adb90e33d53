"""Exceptions of the sectex binding.

Every failure of a conversion raises a subclass of SectexError whose type says
what went wrong, with the host's message in words. Each carries the export
module's error code (``code``, 0 when the module gave none) and the reader's
own code (``reader_code``, 0 when the reader gave none).
"""


class SectexError(Exception):
    """A conversion failed."""

    def __init__(self, message, code=0, reader_code=0, path=None):
        super().__init__(message)
        self.message = message
        self.code = code
        self.reader_code = reader_code
        self.path = path

    def __str__(self):
        return f"{self.path}: {self.message}" if self.path else self.message

    def __reduce__(self):
        # Keeps the type and the codes when an error crosses processes (Dask).
        return (type(self), (self.message, self.code, self.reader_code, self.path))


class DocumentReadError(SectexError, OSError):
    """The document cannot be opened or read."""


class DocumentNotFoundError(DocumentReadError, FileNotFoundError):
    """The document does not exist or is not a regular file."""


class NoReaderError(SectexError):
    """No reader knows the document's format."""


class DamagedDocumentError(SectexError):
    """The reader refused the document: damaged, encrypted or over a limit."""


class OutOfMemoryError(SectexError, MemoryError):
    """The conversion ran out of memory."""


class CancelledError(SectexError):
    """The conversion was cancelled from Python."""


class OutputError(SectexError, OSError):
    """The output cannot be written."""


class ModuleError(SectexError):
    """A module of sectex is missing or does not load."""


class RenderError(SectexError):
    """A module failed while rendering."""


# The host's failure kinds (the exit codes of the sectex command).
_BY_KIND = {
    3: DocumentReadError,
    4: NoReaderError,
    5: DamagedDocumentError,
    6: OutOfMemoryError,
    7: CancelledError,
    8: OutputError,
    9: ModuleError,
    10: RenderError,
}


def error_for(kind, message, code=0, reader_code=0, path=None):
    """The exception for a failure of the host's kind ``kind``."""
    return _BY_KIND.get(kind, SectexError)(message, code, reader_code, path)
