// The reader instance.
#include "readers/epub/epub_reader.h"

#include <cstring>
#include <string_view>

#include "readers/common/stream_read.h"
#include "readers/common/stream_source.h"
#include "readers/common/token_queue.h"

namespace epub {
namespace {

// A fixed-layout book whose pages are pictures converts to nothing; the
// host tells the user so.
constexpr std::string_view kNoTextNotice = "the book is fixed-layout and has no text: its pages are images";

// The input must begin as a zip archive: an empty file or another format
// is no book.
void CheckStartsAsZip(sx_word *stream) {
  // Reads from the start of the stream, wherever it stood before.
  kit::InputStream input(stream);
  unsigned char magic[4] = {};
  size_t got = 0;
  if (!input.SeekTo(0)) throw kit::ReaderError(SX_RERR_IO);
  // A read may deliver fewer bytes than asked for, so it repeats until four are there or the input
  // ends. A shorter input is then refused as no zip.
  while (got < sizeof(magic)) {
    const int64_t read = input.Read(magic + got, sizeof(magic) - got);
    if (read < 0) throw kit::ReaderError(SX_RERR_IO);
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  // The signature of a local file header: an archive without entries begins differently and is
  // refused too.
  if (got < sizeof(magic) || std::memcmp(magic, "PK\3\4", 4) != 0) throw kit::ReaderError(SX_RERR_NOT_ZIP);
}

}  // namespace

// Remembers the latest failure for SX_PASS_LAST_ERROR. A later success returns 0 but does not
// clear it.
int32_t EpubReader::Fail(int32_t code) {
  if (code) lastError_ = code;
  return code;
}

int32_t EpubReader::Begin(const sx_word *identity, sx_word *stream) {
  // A package is opened once per instance, and it stays even when a later step of Begin fails, so
  // a second call is then refused.
  if (package_) return Fail(SX_RERR_IO);
  const int32_t code = kit::Guarded([&] {
    if (!identity) throw kit::ReaderError(SX_RERR_IO);
    CheckStartsAsZip(stream);
    package_ = std::make_unique<kit::Package>(stream, choices_.inflationBudget);
    // ReadBook comes before the descriptor and the styles, so a book it refuses has sent nothing
    // to the host. BookStream comes last because it takes the outline from book_ as it is built.
    book_ = ReadBook(*package_, properties_, choices_.maxParseBytes);
    kit::SendSourceDescriptor(job_, callback_, identity);
    styles_.Send(job_, callback_);
    main_ = std::make_unique<BookStream>(*package_, book_, names_, styles_, choices_.maxParseBytes);
  });
  if (code) {
    // Kept so that a Read after a failed Begin has the reason at hand.
    mainError_ = code;
    main_.reset();
  }
  return Fail(code);
}

int32_t EpubReader::Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) {
  const bool sub = sub_ != nullptr;
  const int32_t code =
      kit::ReadStream(main_.get(), sub_.get(), mainError_, subError_, cancel_, buffer, length, status, max);
  // Reaching 100 on a note's stream says nothing about the book; the end of the main stream alone
  // sets this.
  if (!code && !sub && *status >= 100) finished_ = true;
  return Fail(code);
}

// A note's stream walks its element in the parsed document that holds it,
// which the main stream kept for it.
int32_t EpubReader::OpenSubStream(int32_t kind, int32_t id) {
  // Opening a note replaces the one that was open, even when the new one turns out not to exist.
  sub_.reset();
  subError_ = 0;
  if (!main_) return 1;
  const Page *page = main_->NotePage(kind, id);
  // An unknown note, or one whose page the main stream has not finished, gives 1 without being
  // recorded as an error.
  if (!page) return 1;
  // NotePage has checked kind and id, so both can index the list here.
  const GumboNode *body = main_->notes().bodies[kind][static_cast<size_t>(id) - 1];
  return Fail(kit::Guarded([&] {
    sub_ = std::make_unique<html::WalkSource>(*page->context, body, html::NoteMark{kind, id}, 0);
  }));
}

void EpubReader::CloseSubStream() {
  sub_.reset();
  subError_ = 0;
}

void EpubReader::CopyNoteLabel(SxNoteLabel &request) const {
  // The request counts as failed until a label has been copied; an empty label leaves it so.
  request.result = 1;
  if (!main_ || (request.kind != 0 && request.kind != 1)) return;
  const std::vector<std::string> &labels = main_->notes().labels[request.kind];
  if (request.id < 1 || static_cast<size_t>(request.id) > labels.size()) return;
  const std::string &label = labels[static_cast<size_t>(request.id) - 1];
  if (label.empty()) return;
  // One byte is held back for the terminating zero.
  const std::string_view kept = kit::Utf8Prefix(label, sizeof(request.label) - 1);
  std::memcpy(request.label, kept.data(), kept.size());
  request.label[kept.size()] = '\0';
  request.result = 0;
}

int32_t EpubReader::GetName(int32_t id, char *buffer, int32_t size) const {
  return kit::CopyName(names_, id, buffer, size);
}

void EpubReader::CopyProperty(SxProperty &request) const {
  // "notice": what the user should hear of a book that converted.
  if (request.name && std::string_view(request.name) == "notice") {
    // Built anew for each request, so the answer follows the state of the stream: before the main
    // stream has ended, or once some document had text, the notice is absent.
    kit::DocumentProperties notice;
    if (finished_ && main_ && !main_->sawText() && book_.prepaginated) notice["notice"] = kNoTextNotice;
    kit::CopyProperty(notice, request);
    return;
  }
  kit::CopyProperty(properties_, request);
}

// The host's side channel: b selects the request and a is the address of its structure. The return
// value tells only whether the request was understood, 0 for yes and 1 for a null address or an
// unknown b; how it went stands in the structure or in the last error.
intptr_t EpubReader::Pass(intptr_t a, intptr_t b) {
  if (!a) return 1;
  switch (b) {
    case SX_PASS_IMAGE_BYTES: {
      auto &request = *reinterpret_cast<SxImageBytes *>(a);
      // An encrypted picture is no picture.
      if (request.name && book_.encrypted.count(request.name) != 0) {
        request.result = 1;
        return 0;
      }
      // The code is not returned, but Fail keeps it for SX_PASS_LAST_ERROR.
      Fail(kit::StreamPart(package_.get(), request));
      return 0;
    }
    case SX_PASS_PROPERTY:
      CopyProperty(*reinterpret_cast<SxProperty *>(a));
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

}  // namespace epub
