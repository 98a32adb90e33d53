// The token stream in readable form: one token a line with its offset, code
// name, length and payload fields. Chunks may be fed in any pieces.
#ifndef SECTEX_HOST_TOKEN_DUMP_H
#define SECTEX_HOST_TOKEN_DUMP_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace sectex::host {

// The name of a token code ("TextRun", "ParagraphEnd", ...).
const char *TokenName(uint8_t code);

// One token's line (without the offset), for a token that lies whole in
// bytes[0, size). Empty when it does not.
std::string DescribeToken(const uint8_t *token, size_t size);

class TokenPrinter {
 public:
  explicit TokenPrinter(std::ostream &out) : out_(out) {}
  void Feed(const uint8_t *bytes, size_t size);
  // False when the stream ended inside a token or held an invalid one.
  bool Finish();

 private:
  void FlushFillers();

  std::ostream &out_;
  std::vector<uint8_t> pending_;
  uint64_t offset_ = 0;
  uint64_t fillerStart_ = 0;
  uint64_t fillers_ = 0;
  bool invalid_ = false;
};

}  // namespace sectex::host

#endif
