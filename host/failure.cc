/*
 * Turns the numeric codes of a failed job into a Failure: a kind that becomes the exit code, and a
 * sentence for the user. FailedBegin is the widest entry: it asks BeginFailure about the job's
 * code, which hands over to ReaderFailure where the reader's own code says more, and falls back on
 * LostToMemory when there is no code. The functions share no state, so the answer depends on the
 * arguments alone.
 */
#include "host/failure.h"

#include "sectex/export.h"
#include "sectex/reader.h"

namespace sectex::host {

// No branch answers with kNone, not even for 0, so callers test for "no reader error" before they
// ask. An unreadable file is kInput and lost memory kOutOfMemory; the other codes, unknown ones
// included, are kDamaged, so that the exit code blames the document.
Failure ReaderFailure(int32_t code) {
  switch (code) {
    case SX_RERR_IO:
      return {FailureKind::kInput, "the file cannot be opened or read"};
    case SX_RERR_NOT_ZIP:
      return {FailureKind::kDamaged, "the document is damaged: it is not a zip archive"};
    case SX_RERR_NO_MAIN_PART:
      return {FailureKind::kDamaged, "the document is damaged: it has no main document part"};
    case SX_RERR_CORRUPT:
      return {FailureKind::kDamaged, "the document is damaged: the archive is truncated or corrupt"};
    case SX_RERR_ENCRYPTED:
      return {FailureKind::kDamaged, "the document is encrypted"};
    case SX_RERR_DTD:
      return {FailureKind::kDamaged, "the document is refused: a part declares a DTD or entities"};
    case SX_RERR_TOO_DEEP:
      return {FailureKind::kDamaged, "the document is refused: its XML is nested too deeply"};
    case SX_RERR_TOO_MANY_ENTRIES:
      return {FailureKind::kDamaged, "the document is refused: the archive has too many entries"};
    case SX_RERR_INFLATION:
      return {FailureKind::kDamaged,
              "the document is refused: a part inflates far beyond its compressed size"};
    case SX_RERR_TOO_LARGE:
      return {FailureKind::kDamaged, "the document is refused: its parts inflate beyond the size limit"};
    case SX_RERR_BAD_RELATIONSHIP:
      return {FailureKind::kDamaged, "the document is refused: a relationship points outside the package"};
    case SX_RERR_XML:
      return {FailureKind::kDamaged, "the document is damaged: malformed XML"};
    case SX_RERR_MEMORY:
      return {FailureKind::kOutOfMemory, "out of memory"};
    case SX_RERR_NEEDS_PASSWORD:
      return {FailureKind::kDamaged, "the PDF needs a password"};
    case SX_RERR_INPUT_TOO_LARGE:
      return {FailureKind::kDamaged, "the document is refused: it is larger than its reader's size limit"};
    case SX_RERR_CHARSET:
      return {FailureKind::kDamaged, "the document's charset is unknown or its text cannot be converted"};
    case SX_RERR_DRM:
      return {FailureKind::kDamaged, "the book is encrypted"};
    case SX_RERR_PDF_OVER_LIMIT:
      return {FailureKind::kDamaged, "the PDF is refused: it needs more memory than the reader's limit"};
    case SX_RERR_PDF_DAMAGED:
      return {FailureKind::kDamaged, "the PDF is damaged beyond repair"};
    case SX_RERR_PAGE_TOO_DEEP:
      return {FailureKind::kDamaged, "the page is refused: its elements are nested too deeply"};
    case SX_RERR_NO_CONTAINER:
      return {FailureKind::kDamaged, "the book is damaged: it has no META-INF/container.xml"};
    case SX_RERR_NO_PACKAGE_DOC:
      return {FailureKind::kDamaged, "the book is damaged: its container names no package document it holds"};
    case SX_RERR_SPINE_NOT_LISTED:
      return {FailureKind::kDamaged, "the book is damaged: a spine item is missing from the manifest"};
    case SX_RERR_SPINE_FILE:
      return {FailureKind::kDamaged, "the book is damaged: a file of its spine is missing"};
    case SX_RERR_PATH_ESCAPES:
      return {FailureKind::kDamaged, "the book is refused: a manifest path climbs out of the package"};
    case SX_RERR_EMPTY_SPINE:
      return {FailureKind::kDamaged, "the book is damaged: its spine lists no content"};
    default:
      // The number goes into the message because nothing else tells one unknown code from another.
      return {FailureKind::kDamaged,
              "the document cannot be read (reader error " + std::to_string(code) + ")"};
  }
}

// Code 0 gives an empty Failure, which tests false; FailedBegin relies on that to notice an end
// without a code.
Failure BeginFailure(int32_t code, int32_t reader) {
  switch (code) {
    case 0:
      return {};
    case SX_ERR_MODULE:
      return {FailureKind::kInstallation, "a module of sectex is missing or does not load"};
    case SX_ERR_MEMORY:
      // The reader's code wins over the general one, and it can change the kind: with
      // SX_RERR_TOO_LARGE the result is kDamaged, not kOutOfMemory.
      if (reader != 0) return ReaderFailure(reader);
      return {FailureKind::kOutOfMemory, "out of memory"};
    case SX_ERR_CANCELLED:
      return {FailureKind::kCancelled, "cancelled"};
    case SX_ERR_INPUT:
      if (reader != 0) return ReaderFailure(reader);
      return {FailureKind::kDamaged, "the document is damaged: a read failed"};
    case SX_ERR_OUTPUT_KIND:
      return {FailureKind::kInternal, "the output kind is not known to the module"};
    case SX_ERR_NO_READER:
      return {FailureKind::kNoReader, "no reader for this document (unknown format)"};
    default:
      // A code that is none of the job's own is taken for a reader code, so a new SX_ERR_* value
      // needs its own case above or it is worded as a reader error.
      return ReaderFailure(code);
  }
}

Failure FailedBegin(int32_t code, int32_t reader, uint64_t refusedAllocations) {
  Failure failure = BeginFailure(code, reader);
  // Reached with code 0 only. Three refused allocations then give kOutOfMemory; with none refused
  // the failure is still empty and the next line makes it kInternal, so a failed begin is not
  // reported as success.
  if (!failure) failure = LostToMemory(refusedAllocations);
  if (!failure) return {FailureKind::kInternal, "the module could not finish reading the document"};
  // The memory code alone does not prove a lack of memory. When the reader gave no reason and the
  // allocator refused nothing, the cause lies elsewhere, and this answer replaces the "out of
  // memory" that BeginFailure chose. One refused request is enough to keep it.
  if (code == SX_ERR_MEMORY && reader == 0 && refusedAllocations == 0) {
    return {
        FailureKind::kInternal,
        "a reader or converter module refused to work on this document, or the temporary spool file could "
        "not be written (is $TMPDIR full?)"};
  }
  return failure;
}

Failure LostToMemory(uint64_t refusedAllocations) {
  if (refusedAllocations == 0) return {};
  return {FailureKind::kOutOfMemory, "out of memory"};
}

}  // namespace sectex::host
