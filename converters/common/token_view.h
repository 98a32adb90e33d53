// Bounds-checked reading of one token: every read is tested against the
// token's own length field, so a handler never looks past the bytes the token
// claims, however its payload lies.
#ifndef SECTEX_CONVERTERS_COMMON_TOKEN_VIEW_H
#define SECTEX_CONVERTERS_COMMON_TOKEN_VIEW_H

#include <cstdint>
#include <optional>
#include <string_view>

#include "sectex/tokens.h"

namespace sectex::conv {

class TokenView {
 public:
  explicit TokenView(const uint8_t *token) : bytes_(token) {}

  uint8_t code() const { return bytes_[0]; }
  // The length field; only meaningful for codes other than Filler.
  int32_t length() const { return sx_get_i32(bytes_ + 1); }

  bool Holds(int32_t offset, int32_t size) const {
    return offset >= 0 && size >= 0 && static_cast<int64_t>(offset) + size <= length();
  }
  std::optional<uint8_t> U8(int32_t offset) const {
    if (!Holds(offset, 1)) return std::nullopt;
    return bytes_[offset];
  }
  std::optional<uint32_t> U32(int32_t offset) const {
    if (!Holds(offset, 4)) return std::nullopt;
    return sx_get_u32(bytes_ + offset);
  }
  std::optional<int32_t> I32(int32_t offset) const {
    if (!Holds(offset, 4)) return std::nullopt;
    return sx_get_i32(bytes_ + offset);
  }
  // A counted byte string: a u32 count at count_offset, the bytes at text_offset.
  std::optional<std::string_view> Counted(int32_t countOffset, int32_t textOffset) const {
    auto count = U32(countOffset);
    if (!count || *count > INT32_MAX || !Holds(textOffset, static_cast<int32_t>(*count))) return std::nullopt;
    return Bytes(textOffset, static_cast<int32_t>(*count));
  }
  std::string_view Bytes(int32_t offset, int32_t size) const {
    return {reinterpret_cast<const char *>(bytes_ + offset), static_cast<size_t>(size)};
  }
  const uint8_t *data() const { return bytes_; }

 private:
  const uint8_t *bytes_;
};

}  // namespace sectex::conv

#endif
