// The reader instance.
#include "readers/html/html_reader.h"

#include <cstring>

#include "readers/common/reader_calls.h"
#include "readers/common/stream_read.h"
#include "readers/common/stream_source.h"
#include "readers/common/token_queue.h"
#include "readers/html/data_uri.h"
#include "readers/html/main_content.h"
#include "readers/html/nesting_bound.h"
#include "readers/html/page_charset.h"
#include "readers/html/page_properties.h"

namespace html {
namespace {

constexpr size_t kReadBlock = 1 << 20;

// The limit is tested twice: on the stated size before memory is reserved for it, and on the bytes
// really read, in case the stream delivers more than it stated.
std::string ReadWhole(sx_word *stream, uint64_t maxBytes) {
  kit::InputStream input(stream);
  if (input.size() > maxBytes) throw kit::ReaderError(SX_RERR_INPUT_TOO_LARGE);
  if (!input.SeekTo(0)) throw kit::ReaderError(SX_RERR_IO);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(input.size()));
  std::vector<char> block(kReadBlock);
  for (;;) {
    const int64_t got = input.Read(block.data(), block.size());
    if (got < 0) throw kit::ReaderError(SX_RERR_IO);
    if (got == 0) break;
    if (bytes.size() + static_cast<uint64_t>(got) > maxBytes) throw kit::ReaderError(SX_RERR_INPUT_TOO_LARGE);
    bytes.append(block.data(), static_cast<size_t>(got));
  }
  return bytes;
}

}  // namespace

// The bytes are stored first, so the number in the name is the new count: the first picture is
// "image-1", whatever its extension. ImageBytes turns such a name back into an index. Other
// addresses go to the base class.
std::optional<ImageTarget> PageHooks::ResolveImage(std::string_view src) {
  if (auto image = DecodeDataUri(src)) {
    images_.push_back(std::move(image->bytes));
    return ImageTarget{"image-" + std::to_string(images_.size()) + image->extension, IMAGE_IN_DOCUMENT};
  }
  return WalkHooks::ResolveImage(src);
}

const std::string *PageHooks::ImageBytes(std::string_view name) const {
  if (!name.starts_with("image-")) return nullptr;
  name.remove_prefix(6);
  size_t number = 0;
  size_t digits = 0;
  // At most nine digits are read, so the number cannot overflow. "image-12.png" gives 12 and
  // therefore images_[11]; what follows the digits is not looked at.
  while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9' && digits < 9) {
    number = number * 10 + static_cast<size_t>(name[digits] - '0');
    ++digits;
  }
  if (digits == 0 || number == 0 || number > images_.size()) return nullptr;
  return &images_[number - 1];
}

// The walks go first because they were built over nodes of the tree, which is freed last.
HtmlReader::~HtmlReader() {
  sub_.reset();
  main_.reset();
  if (output_) gumbo_destroy_output(&kGumboDefaultOptions, output_);
}

// Zero passes through without clearing lastError_, so an earlier error can still be asked for
// after a later call succeeds.
int32_t HtmlReader::Fail(int32_t code) {
  if (code) lastError_ = code;
  return code;
}

void HtmlReader::ReadPage(sx_word *stream) {
  const std::string bytes = ReadWhole(stream, choices_.maxParseBytes);
  text_ = PageText(bytes, DecidePageCharset(bytes, choices_.inputCharset));
  // Checked before the parse, so a page nested too deeply never reaches the parser or the walks
  // over its tree.
  if (!NestingWithinBounds(text_)) throw kit::ReaderError(SX_RERR_PAGE_TOO_DEEP);
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;  // the parser's error list is not read: keep none
  // Gumbo's nodes keep pointers into the text they were parsed from, so text_ must stay unchanged
  // as long as output_ exists.
  output_ = gumbo_parse_with_options(&options, text_.data(), text_.size());
  if (!output_) throw std::bad_alloc();
}

int32_t HtmlReader::Begin(const sx_word *identity, sx_word *stream) {
  // A reader takes one page: a second call would leak the first tree and pull it from under the
  // index and the walks.
  if (output_) return Fail(SX_RERR_IO);
  const int32_t code = kit::Guarded([&] {
    if (!identity) throw kit::ReaderError(SX_RERR_IO);
    ReadPage(stream);
    const GumboNode *body = BodyOf(output_->root);
    // The index comes before the context, which is built from it, and before the walk, which takes
    // its element count.
    index_ = std::make_unique<PageIndex>(body, notes_);
    ReadPageProperties(output_->root, properties_);
    const GumboNode *root = choices_.mainContent ? FindMainContent(body) : body;
    context_ = std::make_unique<WalkContext>(WalkContext{*index_, styles_, names_, hooks_});
    // Set only if main content was asked for and the search ended at the whole body, so nothing
    // narrower was found.
    context_->dropBoilerplate = choices_.mainContent && root == body;
    // The descriptor and the styles are sent before the walk is made, so they come ahead of
    // anything read from it.
    kit::SendSourceDescriptor(job_, callback_, identity);
    styles_.Send(job_, callback_);
    main_ = std::make_unique<WalkSource>(*context_, root, NoteMark{}, index_->elements());
  });
  if (code) {
    // Kept for Read, which hands it to ReadStream along with the then empty main_.
    mainError_ = code;
    main_.reset();
  }
  return Fail(code);
}

int32_t HtmlReader::Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) {
  return Fail(
      kit::ReadStream(main_.get(), sub_.get(), mainError_, subError_, cancel_, buffer, length, status, max));
}

int32_t HtmlReader::OpenSubStream(int32_t kind, int32_t id) {
  // The previous substream is closed even when the new request turns out to be refused.
  sub_.reset();
  subError_ = 0;
  // Kinds are 0 and 1, ids start at 1, and context_ is null until Begin has got that far. A
  // refusal returns 1 without going through Fail, so lastError_ keeps its value.
  if (kind < 0 || kind > 1 || !context_ || id < 1) return 1;
  const auto &bodies = notes_.bodies[kind];
  if (static_cast<size_t>(id) > bodies.size()) return 1;
  const GumboNode *body = bodies[static_cast<size_t>(id) - 1];
  return Fail(kit::Guarded([&] {
    sub_ = std::make_unique<WalkSource>(*context_, body, NoteMark{kind, id}, 0);
  }));
}

void HtmlReader::CloseSubStream() {
  sub_.reset();
  subError_ = 0;
}

int32_t HtmlReader::GetName(int32_t id, char *buffer, int32_t size) const {
  return kit::CopyName(names_, id, buffer, size);
}

void HtmlReader::CopyNoteLabel(SxNoteLabel &request) const {
  // Stays 1 on every early return: unknown kind, id out of range, or empty label. It becomes 0
  // only after the label has been copied.
  request.result = 1;
  if (request.kind != 0 && request.kind != 1) return;
  const std::vector<std::string> &labels = notes_.labels[request.kind];
  if (request.id < 1 || static_cast<size_t>(request.id) > labels.size()) return;
  const std::string &label = labels[static_cast<size_t>(request.id) - 1];
  if (label.empty()) return;
  // One byte is held back for the closing zero.
  const std::string_view kept = kit::Utf8Prefix(label, sizeof(request.label) - 1);
  std::memcpy(request.label, kept.data(), kept.size());
  request.label[kept.size()] = '\0';
  request.result = 0;
}

void HtmlReader::StreamImage(SxImageBytes &request) const {
  request.result = 1;
  if (!request.name || !request.sink) return;
  const std::string *bytes = hooks_.ImageBytes(request.name);
  if (!bytes) return;
  constexpr size_t kBlock = 64 * 1024;
  // Hands the picture over in blocks of at most 64 KiB: 150000 bytes go as 65536, 65536 and 18928.
  // A sink that returns 0 ends the transfer early.
  for (size_t at = 0; at < bytes->size(); at += kBlock) {
    const size_t count = std::min(kBlock, bytes->size() - at);
    if (!request.sink(request.context, bytes->data() + at, static_cast<int32_t>(count))) break;
  }
  request.result = 0;
}

// The second argument decides which type the address in the first is read as, so the two must
// agree. For image bytes and note labels, the returned 0 says only that the request was
// recognised; its outcome is in the request's own result.
intptr_t HtmlReader::Pass(intptr_t a, intptr_t b) {
  if (!a) return 1;
  switch (b) {
    case SX_PASS_IMAGE_BYTES:
      StreamImage(*reinterpret_cast<SxImageBytes *>(a));
      return 0;
    case SX_PASS_PROPERTY:
      kit::CopyProperty(properties_, *reinterpret_cast<SxProperty *>(a));
      return 0;
    case SX_PASS_NOTE_LABEL:
      CopyNoteLabel(*reinterpret_cast<SxNoteLabel *>(a));
      return 0;
    case SX_PASS_LAST_ERROR:
      *reinterpret_cast<int32_t *>(a) = lastError_;
      return 0;
    default:
      return 1;
  }
}

}  // namespace html
