// The reader instance.
#include "readers/odt/odt_reader.h"

#include <cstring>

#include "readers/common/part_parse.h"
#include "readers/common/stream_cursor.h"
#include "readers/common/stream_read.h"
#include "readers/common/token_queue.h"
#include "readers/odt/document_parts.h"

namespace odt {
namespace {

// OpenSubStream indexes this by the host's kind: 0 footnote, 1 endnote, 2 comment. The order must
// stay in step with NoteIndex::Of.
constexpr TextTranslator::Scope kNoteScopes[] = {
    TextTranslator::Scope::kFootnote, TextTranslator::Scope::kEndnote, TextTranslator::Scope::kComment};

// Whether the input begins as a zip archive or an OLE file (which the
// package tells apart as encrypted or not); anything else is read as XML.
bool StartsAsArchive(sx_word *stream) {
  kit::InputStream input(stream);
  unsigned char magic[4] = {};
  size_t got = 0;
  if (!input.SeekTo(0)) throw kit::ReaderError(SX_RERR_IO);
  // A read may return fewer bytes than asked, so it repeats until four are there or the input
  // ends. A shorter file leaves zeros in magic, which match neither signature.
  while (got < sizeof(magic)) {
    const int64_t read = input.Read(magic + got, sizeof(magic) - got);
    if (read < 0) throw kit::ReaderError(SX_RERR_IO);
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  if (got == 0) throw kit::ReaderError(SX_RERR_NOT_ZIP);  // an empty file
  return std::memcmp(magic, "PK\3\4", 4) == 0 || std::memcmp(magic, "\xD0\xCF\x11\xE0", 4) == 0;
}

}  // namespace

int32_t OdtReader::Fail(int32_t code) {
  if (code) lastError_ = code;
  return code;
}

// Parses the content up to its body, feeding the handlers, then goes back to copy the root start
// tag. Both ReadPackage and ReadFlat end here, so either kind of document leaves the same state
// behind.
void OdtReader::ReadContentPrologue(kit::ByteCursor &cursor, std::vector<kit::XmlHandler *> handlers) {
  PrologueReader reader(std::move(handlers));
  kit::XmlParser parser(reader);
  reader.Attach(&parser);
  // With the parser attached, the style sheet stops it at office:body, so the document's text is
  // not parsed at this point.
  styles_.Attach(&parser);
  kit::ParseWhole(cursor, parser);
  styles_.Attach(nullptr);
  if (!reader.rootIsDocument()) throw kit::ReaderError(SX_RERR_NO_MAIN_PART);
  // The root start tag again, for the notes' sub-streams.
  cursor.Seek(0);
  // The cursor may hand out less than asked, so pieces are joined until the prologue is complete
  // or the input ends.
  while (prologue_.size() < reader.prologueEnd()) {
    const std::string_view bytes = cursor.Next(reader.prologueEnd() - prologue_.size());
    if (bytes.empty()) break;
    prologue_.append(bytes);
  }
}

void OdtReader::ReadPackage(sx_word *stream) {
  package_ = std::make_unique<kit::Package>(stream, choices_.inflationBudget);
  ManifestReader manifest;
  kit::ParsePart(*package_, "META-INF/manifest.xml", manifest);
  // Checked before the content or styles are opened, since encrypted parts could not be parsed as
  // XML.
  if (manifest.encrypted()) throw kit::ReaderError(SX_RERR_ENCRYPTED);
  const auto content = package_->Find("content.xml");
  if (!content) throw kit::ReaderError(SX_RERR_NO_MAIN_PART);
  // The automatic styles of styles.xml serve its master pages and may share names such as "P1"
  // with those of content.xml. Leaving them out keeps the text from picking up the wrong one.
  styles_.SetSkipAutomatic(true);
  kit::ParsePart(*package_, "styles.xml", styles_);
  styles_.SetSkipAutomatic(false);
  MetaReader meta(properties_);
  kit::ParsePart(*package_, "meta.xml", meta);
  mainCursor_ = std::make_unique<kit::PartCursor>(*package_, *content, choices_.inflateAhead);
  ReadContentPrologue(*mainCursor_, {&styles_});
}

// A flat file holds styles and metadata in one XML document, so a single pass feeds both handlers.
// flatStream_ stays a member because OpenSubStream later builds a second cursor over it.
void OdtReader::ReadFlat(sx_word *stream) {
  flatStream_ = std::make_unique<kit::InputStream>(stream);
  mainCursor_ = std::make_unique<kit::StreamCursor>(*flatStream_);
  MetaReader meta(properties_);
  ReadContentPrologue(*mainCursor_, {&styles_, &meta});
}

void OdtReader::SendStyles() {
  int32_t standard = -1;
  for (auto &style : styles_.all()) {
    // Automatic styles get no number here; ResolveStyle links them to their nearest common style
    // through named.
    if (style->family != Family::kParagraph || !style->common) continue;
    // The record points into the style's own displayName, which must not change afterwards.
    style->nameText = SxText{style->displayName.data(), style->displayName.size()};
    // The style sheet accepts levels 1 to 10, but the host gets at most 9: a level of 10 is sent
    // as 0.
    const int level = style->outlineLevel && *style->outlineLevel <= 9 ? *style->outlineLevel : 0;
    style->number = kit::SendParagraphStyle(job_, callback_, style->nameText, level);
    if (style->name == "Standard") standard = style->number;
  }
  // No style named "Standard" was found, so one is sent from standardName_, a member so that its
  // characters outlive this call. Its number becomes the fallback either way.
  if (standard < 0) {
    standardText_ = SxText{standardName_.data(), standardName_.size()};
    standard = kit::SendParagraphStyle(job_, callback_, standardText_, 0);
  }
  styles_.SetFallbackNumber(standard);
}

int32_t OdtReader::Begin(const sx_word *identity, sx_word *stream) {
  // mainCursor_ is set once the content has been located, and from then on a second call is
  // refused.
  if (mainCursor_) return Fail(SX_RERR_IO);
  const int32_t code = kit::Guarded([&] {
    if (!identity) throw kit::ReaderError(SX_RERR_IO);
    if (StartsAsArchive(stream)) {
      ReadPackage(stream);
    } else {
      ReadFlat(stream);
    }
    // Waits until every part has been read, because an automatic style of the content may inherit
    // from a common style in styles.xml.
    styles_.Resolve();
    // Without an initial creator, the last person to change the document stands as its author.
    if (properties_.find("author") == properties_.end()) {
      const auto modifiedBy = properties_.find("lastModifiedBy");
      if (modifiedBy != properties_.end()) properties_["author"] = modifiedBy->second;
    }
    context_ = std::make_unique<TranslationContext>(TranslationContext{
        styles_, package_.get(), names_, notes_, changes_, choices_.comments, choices_.trackChanges});
    kit::SendSourceDescriptor(job_, callback_, identity);
    SendStyles();
    main_ = std::make_unique<TokenSource>(*mainCursor_, *context_);
  });
  // The failure is kept in mainError_ as well, so that later reads get it from ReadStream.
  if (code) {
    mainError_ = code;
    main_.reset();
  }
  return Fail(code);
}

int32_t OdtReader::Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) {
  return Fail(
      kit::ReadStream(main_.get(), sub_.get(), mainError_, subError_, cancel_, buffer, length, status, max));
}

// Ids count from 1, so note 3 is at index 2 of its kind's list. Bad kinds and ids answer 1 without
// recording an error, and the sub-stream open before is closed in any case.
int32_t OdtReader::OpenSubStream(int32_t kind, int32_t id) {
  sub_.reset();
  subError_ = 0;
  if (kind < 0 || kind > 2 || !context_ || id < 1) return 1;
  const std::vector<uint64_t> &index = notes_.Of(kind);
  if (static_cast<size_t>(id) > index.size()) return 1;
  const uint64_t offset = index[static_cast<size_t>(id) - 1];
  return Fail(kit::Guarded([&] {
    // The notes read through a cursor of their own, so the main stream's
    // stays where it was.
    if (!noteCursor_) {
      if (package_) {
        const auto entry = package_->Find("content.xml");
        if (!entry) throw kit::ReaderError(SX_RERR_CORRUPT);
        noteCursor_ = std::make_unique<kit::PartCursor>(*package_, *entry);
      } else {
        noteCursor_ = std::make_unique<kit::StreamCursor>(*flatStream_);
      }
    }
    // The note starts in the middle of the XML, where no namespace is declared. The prologue
    // supplies the root's declarations before parsing goes on at offset.
    sub_ = std::make_unique<TokenSource>(*noteCursor_, *context_, kNoteScopes[kind], id, prologue_, offset);
  }));
}

// noteCursor_ is kept, so the next note opens without making a new one.
void OdtReader::CloseSubStream() {
  sub_.reset();
  subError_ = 0;
}

int32_t OdtReader::GetName(int32_t id, char *buffer, int32_t size) const {
  return kit::CopyName(names_, id, buffer, size);
}

void OdtReader::CopyNoteLabel(SxNoteLabel &request) const {
  // Every early return leaves this 1; only a copied label turns it to 0.
  request.result = 1;
  if (request.kind != 0 && request.kind != 1) return;
  const std::vector<std::string> &labels = request.kind == 0 ? notes_.footnoteLabels : notes_.endnoteLabels;
  if (request.id < 1 || static_cast<size_t>(request.id) > labels.size()) return;
  const std::string &label = labels[static_cast<size_t>(request.id) - 1];
  if (label.empty()) return;
  // One byte of the buffer is held back for the terminating zero, so long labels are cut short.
  const std::string_view kept = kit::Utf8Prefix(label, sizeof(request.label) - 1);
  std::memcpy(request.label, kept.data(), kept.size());
  request.label[kept.size()] = '\0';
  request.result = 0;
}

// A 0 says only that the request is known; whether a label or picture was found is told in the
// request's own structure.
intptr_t OdtReader::Pass(intptr_t a, intptr_t b) {
  if (!a) return 1;
  switch (b) {
    case SX_PASS_IMAGE_BYTES:
      // A picture that cannot be read is left out (its request answers so);
      // it is no error of the document's reading.
      kit::StreamPart(package_.get(), *reinterpret_cast<SxImageBytes *>(a));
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

}  // namespace odt
