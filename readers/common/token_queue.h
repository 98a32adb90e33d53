// The reader's output queue: tokens are appended whole and handed out in
// chunks that always end on a token boundary.
#ifndef SECTEX_READER_KIT_TOKEN_QUEUE_H
#define SECTEX_READER_KIT_TOKEN_QUEUE_H

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kit {

// The longest prefix of text, at most max bytes, that does not cut a UTF-8 sequence.
std::string_view Utf8Prefix(std::string_view text, size_t max);

class TokenQueue {
 public:
  // The bytes Drain may hand out: those before a hold.
  size_t size() const { return Releasable() - head_; }
  bool empty() const { return size() == 0; }
  // Every byte queued, held ones too.
  size_t pending() const { return end_ - head_; }

  // The position of the next token written, counted over the whole stream.
  uint64_t Position() const { return dropped_ + end_; }
  // Keeps the tokens from position on in the queue until Release, so that
  // they can still be changed (at most one hold at a time).
  void Hold(uint64_t position);
  void Release() { held_ = false; }
  bool holding() const { return held_; }
  // The token written at position while it is still queued, else null.
  uint8_t *At(uint64_t position);
  // Moves whole tokens, at most max bytes, to out; the bytes moved. A date
  // field and its room travel together.
  size_t Drain(uint8_t *out, size_t max);
  // The size of the first unit Drain would move (0 when empty).
  size_t FrontUnit() const;

  void TextRun(std::string_view text);  // one run; text fits a chunk
  void ParagraphFormat(uint32_t flag, uint32_t indent, uint32_t direction, uint8_t alignment);
  void Table(uint8_t subtype, uint32_t value);
  void Table(uint8_t subtype, uint32_t value, uint32_t rows, uint8_t flags);  // the long form
  void CharAttribute(int32_t code);
  void Region(bool enter);
  void ListItem(uint8_t level, uint8_t kind, uint32_t list, std::string_view label, uint8_t format,
                uint32_t number);
  void Inline(uint8_t subtype);
  void CommentBy(std::string_view author, std::string_view date);
  void NoteField(uint8_t subtype, int32_t id);
  void ReferenceField(uint8_t subtype, uint32_t id);
  void DateField(uint8_t format, std::string_view cached);
  void ParagraphEnd();
  void LineBreak();
  void FontChange(uint32_t font, int32_t size);
  void LinkStart(int32_t id);
  void LinkEnd();
  void LinkTarget(uint32_t id, std::string_view name);
  void Break(uint8_t kind);
  void Image(std::string_view name, uint32_t width, uint32_t height, uint32_t flags, std::string_view alt);
  void Tab();
  void OutlineLevel(int32_t level);
  // An entry of the document's own outline (level 0 the top; text cut to
  // kMaxNameBytes), and the select that tags the next paragraph as the
  // heading of entry number (from 1, in the order the entries came).
  void OutlineEntry(uint32_t level, uint32_t value, std::string_view text);
  void OutlineSelect(uint32_t number);
  void Charset(uint32_t charset);
  void Style(uint8_t subtype, int32_t number);
  void MathStart(bool display);
  void MathMarkup(std::string_view markup);  // one piece; fits a chunk
  void MathEnd();

 private:
  uint8_t *Append(size_t length);  // room at the end, as it is
  uint8_t *Begin(uint8_t code, size_t length);
  size_t Releasable() const;

  // The queued bytes are bytes_[head_, end_); the storage past end_ is kept
  // for the next tokens, so that writing one is a copy and no more.
  std::vector<uint8_t> bytes_;
  size_t head_ = 0;
  size_t end_ = 0;
  uint64_t dropped_ = 0;  // bytes erased from the front of bytes_
  bool held_ = false;
  uint64_t holdFrom_ = 0;
};

}  // namespace kit

#endif
