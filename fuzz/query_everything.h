// After a first pass: what a host asks of the job besides its sections. The
// name list and the link table are taken and released, every note and
// reference is written in every mode at every anchor, and every read that
// starts with an image token is handed to the image request as the
// converter would, acquired and released. Temporary files are never asked
// for: the names are the input's.
#ifndef SECTEX_FUZZ_QUERY_EVERYTHING_H
#define SECTEX_FUZZ_QUERY_EVERYTHING_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "module/interface/export_job.h"
#include "module/interface/host_queries.h"
#include "module/output/converter_requests.h"
#include "module/output/note_output.h"
#include "tests/support/scripted_reader.h"
#include "tests/support/streams.h"
#include "tests/support/token_builder.h"

namespace sectex::fuzz {

// Every note and reference the first pass recorded gets a body of two reads.
// The bodies are well formed: the module forwards them unscanned, and the
// test converter trusts the tokens it is given.
inline void GiveSubStreams(ExportJob *job, test::ScriptedReader &reader) {
  const std::vector<test::ReaderChunk> body = {{test::Tokens().Text("note").bytes(), 50, 0},
                                               {test::Tokens().Text("body").ParagraphEnd().bytes(), 100, 0}};
  auto give = [&](int32_t kind, int32_t id) { reader.subStreams[{kind, id}] = body; };
  if (const NoteLists *notes = job->noteLists) {
    for (int32_t i = 0; i < notes->count0; ++i) give(0, notes->list0[i].noteId);
    for (int32_t i = 0; i < notes->count1; ++i) give(1, notes->list1[i].noteId);
  }
  for (int32_t i = 0; i < job->subtype6Refs.count; ++i) give(2, job->subtype6Refs.entries[i].refId);
  for (int32_t i = 0; i < job->subtype7Refs.count; ++i) give(3, job->subtype7Refs.entries[i].refId);
}

inline void RequestImages(ExportJob *job, const test::ScriptedReader &reader) {
  std::vector<uint8_t> page(TOKEN_PAGE_SIZE);
  for (const test::ReaderChunk &chunk : reader.chunks) {
    if (chunk.bytes.empty() || static_cast<uint8_t>(chunk.bytes[0]) != TOKEN_IMAGE) continue;
    std::fill(page.begin(), page.end(), 0);
    std::memcpy(page.data(), chunk.bytes.data(), chunk.bytes.size());
    // Clear the temporary flag behind the name, wherever the name ends.
    const size_t q =
        IMAGE_NAME +
        strnlen(reinterpret_cast<const char *>(page.data() + IMAGE_NAME), page.size() - IMAGE_NAME - 64) + 1;
    page[q + IMAGE_FLAGS] &= static_cast<uint8_t>(~IMAGE_TEMPORARY);
    sx_word request[SX_IMAGE_WORDS] = {reinterpret_cast<sx_word>(page.data())};
    ConverterRequest(job, CREQ_IMAGE, reinterpret_cast<intptr_t>(request), 0);
    ConverterRequest(job, CREQ_IMAGE, reinterpret_cast<intptr_t>(request), 1);
  }
}

inline void QueryEverything(ExportJob *job, test::ScriptedReader &reader) {
  sx_word names[2] = {};
  if (GetNameList(job, names, 0) && names[0] != 0 && names[1] == 0) std::abort();
  GetNameList(job, names, 1);
  sx_word links[2] = {};
  GetLinkTable(job, links, 0);
  if (static_cast<int32_t>(links[0]) != job->linkTargetCount) std::abort();

  GiveSubStreams(job, reader);
  test::OutputStream out;
  const int32_t lastKey = job->anchorCount < 32 ? job->anchorCount : 32;
  for (int32_t mode = -1; mode <= 8; ++mode) {
    for (int32_t key = -1; key <= lastKey; ++key) {
      WriteNotes(job, out.object(), key, mode);
      if (job->noteModeFlag != 0) std::abort();
    }
    out.Clear();
  }
  RequestImages(job, reader);
  GetLinkTable(job, links, 1);
}

}  // namespace sectex::fuzz

#endif
