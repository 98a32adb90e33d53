"""sectex: split documents into sections at their headings and render any
section, with its notes, as plain text, HTML or XML.

    import sectex

    with sectex.convert("report.docx") as document:
        for section in document.sections:
            print(section.number, section.title)
        html = document.render(1)
        document.write("out/")

``sectex.dask`` converts many documents as Dask tasks.
"""

from ._sectex import CancelToken
from ._sectex import version as __version__
from .document import (Document, Link, Name, Section, SubSection, convert, convert_to_folder, module_directory,
                       toc)
from .errors import (CancelledError, DamagedDocumentError, DocumentNotFoundError, DocumentReadError, ModuleError,
                     NoReaderError, OutOfMemoryError, OutputError, RenderError, SectexError)
from .options import KINDS

__all__ = [
    "CancelToken", "CancelledError", "DamagedDocumentError", "Document", "DocumentNotFoundError",
    "DocumentReadError", "KINDS", "Link", "ModuleError", "Name", "NoReaderError", "OutOfMemoryError",
    "OutputError", "RenderError", "Section", "SectexError", "SubSection", "convert", "convert_to_folder",
    "module_directory", "toc",
]
