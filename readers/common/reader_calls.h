// What every reader's entries do alike: turning failures into codes, the
// host's settings and budget, the requests that describe the document, link
// names and the bytes of pictures inside the package.
#ifndef SECTEX_READER_KIT_READER_CALLS_H
#define SECTEX_READER_KIT_READER_CALLS_H

#include <cstdint>
#include <new>
#include <string>
#include <string_view>

#include "readers/common/limits.h"
#include "readers/common/name_table.h"
#include "readers/common/package.h"
#include "readers/common/reader_error.h"
#include "sectex/reader.h"

namespace kit {

// Runs body, turning the reader's failures into their SX_RERR_* codes: no
// exception leaves a reader's entry.
template <typename Body>
int32_t Guarded(Body &&body) {
  try {
    body();
    return 0;
  } catch (const ReaderError &e) {
    return e.code();
  } catch (const std::bad_alloc &) {
    return SX_RERR_MEMORY;
  } catch (...) {
    return SX_RERR_CORRUPT;
  }
}

// What the host's services table asks of every reader.
struct HostChoices {
  uint64_t inflationBudget = 0;  // bytes; 0 for kDefaultInflationBudget
  bool comments = true;          // false: comment references are dropped
  int32_t trackChanges = SX_TRACK_ACCEPT;
  // The main part inflates on a thread of its own (PartCursor's ahead): on
  // more than two usable cores, unless the host's SX_HOST_READER_THREADS says.
  bool inflateAhead = false;
  // The formats parsed from one file.
  std::string inputCharset;  // empty: detect it
  uint64_t maxParseBytes = kDefaultMaxParseBytes;
  bool mainContent = false;
  int32_t textHeadings = 0;  // SX_TEXT_HEADINGS_* bits
  std::string password;      // empty: none
};
HostChoices ReadHostChoices(const sx_word *services);

// Request 2: the source descriptor, all 0 but the identity's format number.
void SendSourceDescriptor(ExportJob *job, SxReaderCallbackFn callback, const sx_word *identity);
// Request 12 for one paragraph style; name must live as long as the reader.
// outlineLevel: the style's own level from 1, 0 for none. The answer is the
// style's number for Style tokens, 0 for none.
int32_t SendParagraphStyle(ExportJob *job, SxReaderCallbackFn callback, const SxText &name, int outlineLevel);
// ReaderGetName: the text of a link id, cut to the buffer on a character
// boundary; 1 when there is none.
int32_t CopyName(const NameTable &names, int32_t id, char *buffer, int32_t size);
// SX_PASS_IMAGE_BYTES: streams the part request.name to the sink in blocks;
// result 1 when the package has no such part. Returns the failure's code.
int32_t StreamPart(const Package *package, SxImageBytes &request);

}  // namespace kit

#endif
