// One token stream of a document (its body, or one note or comment): parses
// its part a slice at a time and hands the tokens out in whole-token chunks.
#ifndef SECTEX_DOCX_TOKEN_SOURCE_H
#define SECTEX_DOCX_TOKEN_SOURCE_H

#include <cstdint>
#include <string_view>

#include "readers/docx/body_translator.h"
#include "readers/docx/kit.h"

namespace docx {

class TokenSource {
 public:
  // The main stream: the whole part from the cursor's start, after a
  // Charset token.
  TokenSource(PartCursor &cursor, const StreamContext &context);
  // A note's stream: the part's prologue, then its bytes from offset.
  TokenSource(PartCursor &cursor, const StreamContext &context, BodyTranslator::Scope scope, int32_t id,
              std::string_view prologue, uint64_t offset);

  // The next chunk of at most max bytes; status 100 once the stream is
  // complete. Throws ReaderError, also once cancel is requested.
  void Read(uint8_t *buffer, int32_t max, int32_t *length, int32_t *status, const HostCancel &cancel = {});

 private:
  void Pump();
  int32_t Progress() const;

  PartCursor &cursor_;
  TokenQueue queue_;
  BodyTranslator translator_;
  XmlParser parser_;
  uint64_t start_ = 0;
  bool paused_ = false;
  bool finished_ = false;
};

}  // namespace docx

#endif
