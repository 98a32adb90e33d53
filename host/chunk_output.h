// JSON chunks for retrieval pipelines: one JSON object a line for every
// section and sub-section body in document order (docs/chunks.md).
#ifndef SECTEX_HOST_CHUNK_OUTPUT_H
#define SECTEX_HOST_CHUNK_OUTPUT_H

#include <string>

#include "host/failure.h"
#include "host/job_session.h"
#include "host/output_sink.h"

namespace sectex::host {

// What the chunks say of their document.
struct ChunkDocument {
  std::string file;  // the input's name
  std::string title;
  std::string author, created, modified;  // empty where the document gives none
};

// What the chunks say of a document read from input with these properties.
ChunkDocument ChunkDocumentOf(const InputSource &input, const DocumentInfo &info);

// Renders the chunks of a begun job of kind json into out, one line each;
// chunks longer than settings.maxChunkChars characters are split.
Failure WriteChunks(JobSession &session, const JobSettings &settings, const ChunkDocument &document,
                    OutputSink &out);

}  // namespace sectex::host

#endif
