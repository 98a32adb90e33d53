/*
 * Takes a Markdown document in whole at Begin, turns it into UTF-8 and serves it as a main stream,
 * with at most one footnote's stream open beside it. Begin's order matters, because each step uses
 * what the one before it found: text, front matter, block scan, note order, context, then the
 * styles sent to the host, and last the main stream. That stream views text_ in place, so the
 * string must not change while it lives. Main and sub-stream failures are kept apart, and Read
 * hands both to the shared read routine.
 */
#include "readers/md/md_reader.h"

#include <cstring>

#include "readers/common/stream_read.h"
#include "readers/common/stream_source.h"
#include "readers/common/token_queue.h"
#include "readers/md/front_matter.h"
#include "readers/md/text_encoding.h"

namespace md {

MdReader::~MdReader() {
  // The streams' threads read the text and the context: they stop first.
  sub_.reset();
  main_.reset();
}

// Keeps only nonzero codes, so a later success does not wipe out what SX_PASS_LAST_ERROR reports.
int32_t MdReader::Fail(int32_t code) {
  if (code) lastError_ = code;
  return code;
}

// The whole input, within the host's limit for formats parsed whole.
void MdReader::ReadText(sx_word *stream) {
  kit::InputStream input(stream);
  if (input.size() > choices_.maxParseBytes) throw kit::ReaderError(SX_RERR_INPUT_TOO_LARGE);
  if (!input.SeekTo(0)) throw kit::ReaderError(SX_RERR_IO);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(input.size()));
  char block[64 * 1024];
  while (true) {
    const int64_t got = input.Read(block, sizeof(block));
    if (got < 0) throw kit::ReaderError(SX_RERR_IO);
    if (got == 0) break;
    // Counted again as blocks arrive, so the limit holds even if the stream yields more than its
    // size announced.
    if (bytes.size() + static_cast<uint64_t>(got) > choices_.maxParseBytes)
      throw kit::ReaderError(SX_RERR_INPUT_TOO_LARGE);
    bytes.append(block, static_cast<size_t>(got));
  }
  text_ = TextAsUtf8(std::move(bytes), choices_.inputCharset);
}

void MdReader::SendStyles() {
  styleNames_ = {"Normal", "Quote", "Code"};
  for (int level = 1; level <= 6; ++level) styleNames_.push_back("Heading " + std::to_string(level));
  // A code block's language names its style, which the converters give as its class.
  for (const std::string &language : scan_.codeLanguages) styleNames_.push_back("Code " + language);
  // The pointers are taken only now that styleNames_ is complete: another push_back could move the
  // strings and leave the records pointing at freed text.
  styleTexts_.clear();
  for (std::string &name : styleNames_) styleTexts_.push_back(SxText{name.data(), name.size()});
  const auto send = [&](size_t index, int level) {
    return kit::SendParagraphStyle(job_, callback_, styleTexts_[index], level);
  };
  styles_.normal = send(0, 0);
  styles_.quote = send(1, 0);
  styles_.code = send(2, 0);
  // Names 0 to 2 are the fixed styles, so level 1 is at index 3, level 6 at index 8, and the code
  // languages start at 9.
  for (int level = 1; level <= 6; ++level)
    styles_.heading[level - 1] = send(static_cast<size_t>(level) + 2, level);
  for (size_t i = 0; i < scan_.codeLanguages.size(); ++i)
    styles_.codeLanguage[scan_.codeLanguages[i]] = send(9 + i, 0);
}

int32_t MdReader::Begin(const sx_word *identity, sx_word *stream) {
  // One instance reads one document: a second call is refused whether the first succeeded or
  // failed.
  if (main_ || mainError_) return Fail(SX_RERR_IO);
  const int32_t code = kit::Guarded([&] {
    if (!identity) throw kit::ReaderError(SX_RERR_IO);
    ReadText(stream);
    bodyStart_ = ReadFrontMatter(text_, properties_);
    scan_ = ScanBlocks(text_, bodyStart_);
    notes_ = std::make_unique<NoteOrder>(scan_);
    context_ = std::make_unique<TranslationContext>(TranslationContext{scan_, styles_, names_, *notes_});
    kit::SendSourceDescriptor(job_, callback_, identity);
    SendStyles();
    main_ = std::make_unique<MarkdownStream>(std::string_view(text_).substr(bodyStart_), *context_, 0);
  });
  if (code) {
    mainError_ = code;
    main_.reset();
  }
  return Fail(code);
}

int32_t MdReader::Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) {
  return Fail(
      kit::ReadStream(main_.get(), sub_.get(), mainError_, subError_, cancel_, buffer, length, status, max));
}

int32_t MdReader::OpenSubStream(int32_t kind, int32_t id) {
  sub_.reset();
  subError_ = 0;
  // An unknown kind or note answers 1 without touching the last error, but the sub-stream open
  // before is already gone.
  if (kind != 0 || !notes_) return 1;
  const Footnote *note = notes_->NoteOf(id);
  if (!note) return 1;
  return Fail(kit::Guarded([&] { sub_ = std::make_unique<MarkdownStream>(note->text, *context_, id); }));
}

void MdReader::CloseSubStream() {
  sub_.reset();
  subError_ = 0;
}

int32_t MdReader::GetName(int32_t id, char *buffer, int32_t size) const {
  return kit::CopyName(names_, id, buffer, size);
}

// The request b decides which type the address a is read as; 1 means the request is unknown or has
// no address.
intptr_t MdReader::Pass(intptr_t a, intptr_t b) {
  if (!a) return 1;
  switch (b) {
    case SX_PASS_IMAGE_BYTES:
      // Pictures lie beside the document, never inside it.
      reinterpret_cast<SxImageBytes *>(a)->result = 1;
      return 0;
    case SX_PASS_PROPERTY:
      kit::CopyProperty(properties_, *reinterpret_cast<SxProperty *>(a));
      return 0;
    case SX_PASS_NOTE_LABEL:
      // Footnotes show their numbers, in the order of their references,
      // whatever labels the document gives them.
      reinterpret_cast<SxNoteLabel *>(a)->result = 1;
      return 0;
    case SX_PASS_LAST_ERROR:
      *reinterpret_cast<int32_t *>(a) = lastError_;
      return 0;
    default:
      return 1;
  }
}

}  // namespace md
