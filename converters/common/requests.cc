/*
 * Turns typed calls into the one request callback, which takes a code, a pointer-sized argument
 * and a number. Answers come back through the return value or through a local record whose address
 * is passed. Text is copied into a std::string with a bounded length before the method returns.
 * What counts as success differs by request: a non-zero return, a return of exactly 1, or a result
 * field of 0.
 */
#include "converters/common/requests.h"

#include <cstring>

#include "sectex/host.h"
#include "sectex/options.h"

namespace sectex::conv {

void Requests::Write(const std::string &text) const {
  if (text.empty()) return;
  Call(CREQ_WRITE, reinterpret_cast<intptr_t>(text.c_str()), static_cast<intptr_t>(text.size()));
}

std::optional<std::string> Requests::Name(int32_t id) const {
  const char *text = nullptr;
  // The callee gets the address of the local pointer and stores the text's address in it. The
  // initial null shows when it stored nothing.
  if (Call(CREQ_GET_NAME, reinterpret_cast<intptr_t>(&text), id) == 0 || text == nullptr) return std::nullopt;
  return std::string(text, strnlen(text, 65536));
}

std::optional<StyleInfo> Requests::Style(int32_t number) const {
  std::array<sx_word, SX_STYLE_WORDS> record{};
  // Numbers below 1 are answered here, without a request.
  if (number < 1 || Call(CREQ_GET_STYLE, reinterpret_cast<intptr_t>(record.data()), number) == 0)
    return std::nullopt;
  StyleInfo info;
  if (const char *name = reinterpret_cast<const char *>(record[SX_STYLE_NAME_COPY]))
    info.name.assign(name, strnlen(name, 1024));
  if (const sx_word *heading = reinterpret_cast<const sx_word *>(record[SX_STYLE_HEADING])) {
    uint32_t flags = static_cast<uint32_t>(heading[SX_HSTYLE_FLAGS]);
    // Tested before the level bits, so it overrides them.
    if (flags & SX_HSTYLE_NEVER) {
      info.level = -1;
    } else {
      for (int level = 1; level <= 6; ++level) {
        // Bit n stands for level n and the lowest set bit wins: flags with bits 2 and 4 set give
        // level 2.
        if (flags & (1u << level)) {
          info.level = level;
          break;
        }
      }
    }
  }
  return info;
}

int Requests::SectionLevel() const {
  intptr_t level = Call(CREQ_GET_SECTION_LEVEL, 0, 0);
  return level > 0 ? static_cast<int>(level) : 0;
}

void Requests::Image(sx_word *request, bool release) const {
  Call(CREQ_IMAGE, reinterpret_cast<intptr_t>(request), release ? 1 : 0);
}

bool Requests::ReaderImageBytes(SxImageBytes *bytes) const {
  // Preset to failure, so a request that nobody answers is not taken for success; the return value
  // of Call is not looked at.
  bytes->result = -1;
  Call(CREQ_READER_PASS, reinterpret_cast<intptr_t>(bytes), SX_PASS_IMAGE_BYTES);
  return bytes->result == 0;
}

std::optional<std::string> Requests::ReaderNoteLabel(int32_t kind, int32_t id) const {
  // The label starts zeroed and the result as failure, and the bounded copy below also copes with
  // a label that fills its array without a terminator.
  SxNoteLabel request{kind, id, {}, -1};
  Call(CREQ_READER_PASS, reinterpret_cast<intptr_t>(&request), SX_PASS_NOTE_LABEL);
  if (request.result != 0) return std::nullopt;
  return std::string(request.label, strnlen(request.label, sizeof(request.label)));
}

std::optional<std::string> Requests::HeadingId(const std::string &bookmark) const {
  // An empty bookmark is sent as a null pointer, not as an empty string.
  SxHeadingId request{bookmark.empty() ? nullptr : bookmark.c_str(), nullptr};
  if (Call(CREQ_HOST_PASS, reinterpret_cast<intptr_t>(&request), SX_HOST_PASS_HEADING_ID) != 1 || !request.id)
    return std::nullopt;
  return std::string(request.id, strnlen(request.id, 256));
}

std::optional<uint64_t> Requests::ReaderImagePart(const char *name) const {
  SxImagePart request{name, 0, -1};
  Call(CREQ_READER_PASS, reinterpret_cast<intptr_t>(&request), SX_PASS_IMAGE_PART);
  if (request.result != 0) return std::nullopt;
  return request.part;
}

void Requests::ChunkEvent(const sx_word *record) const {
  Call(CREQ_HOST_PASS, reinterpret_cast<intptr_t>(record), SX_HOST_PASS_CHUNK_EVENT);
}

std::string Requests::TargetFile(int32_t nameId) const {
  // Going through uint32_t keeps a negative id from being sign-extended in a wider word: -1 is
  // sent as 0xFFFFFFFF. The second word is where the host puts the file name's address.
  sx_word record[2] = {static_cast<sx_word>(static_cast<uint32_t>(nameId)), 0};
  if (Call(CREQ_HOST_PASS, reinterpret_cast<intptr_t>(record), SX_HOST_PASS_TARGET_FILE) != 1 ||
      record[1] == 0)
    return {};
  const char *file = reinterpret_cast<const char *>(record[1]);
  return std::string(file, strnlen(file, 4096));
}

}  // namespace sectex::conv
