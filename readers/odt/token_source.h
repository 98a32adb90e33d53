// One token stream of the document (its body, or one note or comment):
// parses the content a slice at a time and hands the tokens out in
// whole-token chunks.
#ifndef SECTEX_ODT_TOKEN_SOURCE_H
#define SECTEX_ODT_TOKEN_SOURCE_H

#include <cstdint>
#include <string_view>

#include "readers/common/byte_cursor.h"
#include "readers/common/token_queue.h"
#include "readers/common/xml_parser.h"
#include "readers/odt/text_translator.h"

namespace odt {

class TokenSource {
 public:
  // The main stream: the whole content from its start, after a Charset token.
  TokenSource(kit::ByteCursor &cursor, const TranslationContext &context);
  // A note's stream: the content's prologue, then its bytes from offset.
  TokenSource(kit::ByteCursor &cursor, const TranslationContext &context, TextTranslator::Scope scope,
              int32_t id, std::string_view prologue, uint64_t offset);

  // The next chunk of at most max bytes; status 100 once the stream is
  // complete. Throws ReaderError.
  void Read(uint8_t *buffer, int32_t max, int32_t *length, int32_t *status);

 private:
  void Pump();
  int32_t Progress() const;

  kit::ByteCursor &cursor_;
  kit::TokenQueue queue_;
  TextTranslator translator_;
  kit::XmlParser parser_;
  uint64_t start_ = 0;
  bool paused_ = false;
  bool finished_ = false;
};

}  // namespace odt

#endif
