/*
 * Sorts the converter's event records into the blocks and references of a body, or into notes
 * keyed by kind and label. BeginBody or BeginNotes sets the mode, and Add files each later record
 * by it. Each of the two clears only its own data, so notes outlast the next BeginBody.
 * DropTitleBlock renumbers stored block indexes and so belongs after the body's last record.
 */
#include "host/chunk_recorder.h"

#include "host/tidy_title.h"
#include "sectex/host.h"

namespace sectex::host {
namespace {

constexpr size_t kMaxEventText = 64u << 20;

// A null pointer or a length above 64 MiB gives an empty string, not a shortened one.
std::string TextOf(const sx_word *record, int text, int length) {
  const char *bytes = reinterpret_cast<const char *>(record[text]);
  const size_t size = record[length];
  return bytes && size <= kMaxEventText ? std::string(bytes, size) : std::string();
}

// Text without the blanks and line ends around it.
std::string Trimmed(std::string text) {
  const size_t end = text.find_last_not_of(" \t\n");
  text.erase(end == std::string::npos ? 0 : end + 1);
  text.erase(0, text.find_first_not_of(" \t\n"));
  return text;
}

}  // namespace

void ChunkRecorder::BeginBody() {
  inNotes_ = false;
  blocks_.clear();
  references_ = {};
}

void ChunkRecorder::BeginNotes() {
  inNotes_ = true;
  notes_.clear();
  // note_ points into notes_, so it must not outlive the clear.
  note_ = nullptr;
}

void ChunkRecorder::DropTitleBlock(const std::string &title) {
  if (title.empty() || blocks_.empty() || blocks_.front().table || TidyTitle(blocks_.front().text) != title)
    return;
  blocks_.erase(blocks_.begin());
  // Indexes follow the blocks down: 3 becomes 2, while 0 stays 0 because an unsigned 0 - 1 would
  // wrap.
  for (ChunkLink &link : references_.links) link.block = link.block > 0 ? link.block - 1 : 0;
  for (ChunkImage &image : references_.images) image.block = image.block > 0 ? image.block - 1 : 0;
  for (ChunkNoteRef &ref : references_.noteRefs) ref.block = ref.block > 0 ? ref.block - 1 : 0;
}

void ChunkRecorder::Add(const sx_word *record) {
  const auto kind = static_cast<int32_t>(record[SX_CHUNK_KIND]);
  std::string text = Trimmed(TextOf(record, SX_CHUNK_TEXT, SX_CHUNK_TEXT_LENGTH));
  // Left untrimmed: SplitChunk joins Markdown without a separator, so the line ends in it must
  // survive.
  std::string value = TextOf(record, SX_CHUNK_VALUE, SX_CHUNK_VALUE_LENGTH);
  const auto noteKind = static_cast<int32_t>(record[SX_CHUNK_NOTE_KIND]);
  if (inNotes_) {
    if (kind == SX_CHUNK_NOTE) {
      // Map entries keep their address when others are inserted, so note_ stays valid. A repeated
      // kind and label adds to the same text.
      note_ = &notes_[{noteKind, value}];
      note_->kind = noteKind;
      note_->label = value;
    } else if (note_ && (kind == SX_CHUNK_BLOCK || kind == SX_CHUNK_HEADING || kind == SX_CHUNK_TABLE)) {
      if (!note_->text.empty()) note_->text += "\n\n";
      note_->text += text;
    }
    return;
  }
  switch (kind) {
    case SX_CHUNK_HEADING:
      if (blocks_.empty()) break;  // the body's own heading: its title, shown apart
      [[fallthrough]];
    case SX_CHUNK_BLOCK:
    case SX_CHUNK_TABLE:
      blocks_.push_back({std::move(text), std::move(value), kind == SX_CHUNK_TABLE});
      break;
    case SX_CHUNK_LINK:
      // blocks_.size() is the index of the block pushed next, so a reference counts towards the
      // block whose record follows it.
      references_.links.push_back({std::move(text), std::move(value), blocks_.size()});
      break;
    case SX_CHUNK_IMAGE:
      references_.images.push_back({std::move(value), std::move(text),
                                    static_cast<int32_t>(record[SX_CHUNK_WIDTH]),
                                    static_cast<int32_t>(record[SX_CHUNK_HEIGHT]), blocks_.size()});
      break;
    case SX_CHUNK_NOTE_REF:
      references_.noteRefs.push_back({noteKind, std::move(value), blocks_.size()});
      break;
    default:
      break;
  }
}

}  // namespace sectex::host
