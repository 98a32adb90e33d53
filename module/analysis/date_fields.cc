// Date fields: the current date, in one of ten pictures chosen by the token,
// written into the field's embedded text run inside the 80 bytes of room
// that follow the token. The options can pin the date to a fixed text so
// that repeated exports give the same output.
#include "module/analysis/date_fields.h"

#include <cstring>

#include "module/interface/host_access.h"
#include "module/platform/date_format.h"
#include "sectex/tokens.h"

namespace sectex {
namespace {

constexpr const char *kPictures[] = {
    "d MMMM, yyyy", "d-MMM-yy",           "dd-MM-yy",           "MMM-yy", "MMMM d, yyyy", "MMMM, yyyy",
    "MMM d, yyyy",  "dddd, MMMM d, yyyy", "dddd, d MMMM, yyyy",
};
constexpr const char *kDefaultPicture = "M/d/yy";
constexpr const char *kFixedDate = "01/01/2000";
constexpr int32_t kDateBuffer = SX_DATE_ROOM;

const char *Picture(uint8_t index) {
  return index < sizeof kPictures / sizeof kPictures[0] ? kPictures[index] : kDefaultPicture;
}

}  // namespace

void FormatDateField(ExportJob *job, uint8_t *token) {
  char text[kDateBuffer] = {};
  if (OptionWord(job, SX_OPT_DATE_FLAGS) & SX_DATE_FIXED) {
    std::strcpy(text, kFixedDate);
  } else if (FormatTodayPicture(Picture(token[DATE_FORMAT]), text, kDateBuffer) <= 0) {
    text[0] = '\0';  // a date that cannot be formatted leaves the run empty
  }
  const auto length = static_cast<uint32_t>(strnlen(text, kDateBuffer - 1));
  uint8_t *run = token + DATE_RUN;
  run[0] = TOKEN_TEXT_RUN;
  sx_put_u32(token + DATE_RUN_LENGTH, TEXT_RUN_TEXT + length);
  sx_put_u32(token + DATE_RUN_COUNT, length);
  std::memcpy(token + DATE_RUN_TEXT, text, length);
}

}  // namespace sectex
