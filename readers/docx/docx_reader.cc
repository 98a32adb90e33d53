// The reader instance.
#include "readers/docx/docx_reader.h"

#include <cstring>

#include "readers/common/reader_calls.h"
#include "readers/common/stream_read.h"
#include "readers/docx/document_language.h"

namespace docx {
namespace {

// These three arrays run in parallel with notes_: one kind number, 0 to 2, indexes them all, so
// their order must stay the same.
constexpr const char *kNoteParts[] = {"footnotes", "endnotes", "comments"};
constexpr const char *kNoteFiles[] = {"footnotes.xml", "endnotes.xml", "comments.xml"};
constexpr BodyTranslator::Scope kNoteScopes[] = {
    BodyTranslator::Scope::kFootnote, BodyTranslator::Scope::kEndnote, BodyTranslator::Scope::kComment};

}  // namespace

int32_t DocxReader::Fail(int32_t code) {
  // Success does not clear the kept error, so SX_PASS_LAST_ERROR still answers an earlier failure
  // after later calls succeed.
  if (code) lastError_ = code;
  return code;
}

std::string DocxReader::PartOfType(const std::string &type, const char *file) const {
  std::string part = mainRelationships_.TargetOfType(type);
  if (!part.empty()) return part;
  // Without a relationship, the part's usual place beside the main part.
  const size_t slash = mainPart_.rfind('/');
  // With the main part "word/document.xml" and the file "styles.xml" this gives "word/styles.xml".
  // It is returned only if the package has it, so callers can take an empty string to mean that
  // there is no such part.
  std::string usual = (slash == std::string::npos ? std::string() : mainPart_.substr(0, slash + 1)) + file;
  return package_->Find(usual) ? usual : std::string();
}

// The order follows what each step needs: the main part's relationships locate the other parts,
// the style sheet takes the fonts, and the language needs both styles and properties. The stream
// contexts are built after all of these.
void DocxReader::ReadPackage(sx_word *stream) {
  package_ = std::make_unique<Package>(stream, inflationBudget_);
  const Relationships packageRelationships = Relationships::Read(*package_, "");
  mainPart_ = FindMainPart(*package_, packageRelationships);
  mainRelationships_ = Relationships::Read(*package_, mainPart_);
  fonts_ = ReadFontTable(*package_, PartOfType("fontTable", "fontTable.xml"),
                         PartOfType("theme", "theme/theme1.xml"));
  styles_ = StyleSheet::Read(*package_, PartOfType("styles", "styles.xml"), fonts_);
  numbering_ = Numbering::Read(*package_, PartOfType("numbering", "numbering.xml"));
  // The core properties belong to the whole package, so they are looked up in its relationships
  // and not in those of the main part.
  std::string core = packageRelationships.TargetOfType("core-properties");
  if (core.empty() && package_->Find("docProps/core.xml")) core = "docProps/core.xml";
  properties_ = ReadCoreProperties(*package_, core);
  const std::string settingsPart = PartOfType("settings", "settings.xml");
  // "language" answers the document's default language, wherever it is given.
  if (std::string language =
          DocumentLanguage(styles_->defaultLanguage(), *package_, settingsPart, properties_);
      !language.empty()) {
    properties_["language"] = std::move(language);
  } else {
    // No source gave a valid tag, so a "language" still present here is malformed and is removed
    // rather than answered to the host.
    properties_.erase("language");
  }
  noteLabels_ = NoteLabels::Read(*package_, settingsPart);
  for (size_t kind = 0; kind < notes_.size(); ++kind) {
    NotePart &notes = notes_[kind];
    notes.index = NoteIndex::Read(*package_, PartOfType(kNoteParts[kind], kNoteFiles[kind]));
    // A kind without a part keeps a null context, which OpenSubStream checks.
    if (notes.index.part().empty()) continue;
    notes.relationships = Relationships::Read(*package_, notes.index.part());
    notes.context = std::make_unique<StreamContext>(StreamContext{
        *styles_, *numbering_, fonts_, notes.relationships, names_, settings_, noteLabels_, properties_});
  }
  mainContext_ = std::make_unique<StreamContext>(StreamContext{
      *styles_, *numbering_, fonts_, mainRelationships_, names_, settings_, noteLabels_, properties_});
  const auto mainEntry = package_->Find(mainPart_);
  if (!mainEntry) throw ReaderError(SX_RERR_NO_MAIN_PART);
  mainCursor_ = std::make_unique<PartCursor>(*package_, *mainEntry, inflateAhead_);
}

void DocxReader::SendStyles() {
  for (auto &style : styles_->all()) {
    if (style->type != Style::Type::kParagraph) continue;
    // Points into the style's own name, so that string must stay unchanged while nameText is in
    // use.
    style->nameText = SxText{style->name.data(), style->name.size()};
    const std::optional<int> &level = style->ownOutlineLevel;
    // Outline levels count from 0 and are sent counting from 1, with 0 for none: level 0 is sent
    // as 1, level 8 as 9, and level 9 as 0.
    style->number =
        kit::SendParagraphStyle(job_, callback_, style->nameText, level && *level < 9 ? *level + 1 : 0);
  }
}

int32_t DocxReader::Begin(const sx_word *identity, sx_word *stream) {
  // A reader serves one document: once a package is open, a second Begin is refused.
  if (package_) return Fail(SX_RERR_IO);
  const int32_t code = kit::Guarded([&] {
    if (!identity) throw ReaderError(SX_RERR_IO);
    // The package is read before anything is sent, so a document that fails here sends the host
    // neither descriptor nor styles.
    ReadPackage(stream);
    kit::SendSourceDescriptor(job_, callback_, identity);
    SendStyles();
    main_ = std::make_unique<TokenSource>(*mainCursor_, *mainContext_);
  });
  if (code) {
    // Kept for Read, which passes it on together with the now null main_.
    mainError_ = code;
    main_.reset();
  }
  return Fail(code);
}

int32_t DocxReader::Read(uint8_t *buffer, int32_t *length, int32_t *status, int32_t max) {
  return Fail(
      kit::ReadStream(main_.get(), sub_.get(), mainError_, subError_, cancel_, buffer, length, status, max));
}

int32_t DocxReader::OpenSubStream(int32_t kind, int32_t id) {
  // The previous sub-stream is closed before any check, so a refused open leaves none open.
  sub_.reset();
  subError_ = 0;
  if (kind < 0 || kind >= static_cast<int32_t>(notes_.size()) || !package_) return 1;
  NotePart &notes = notes_[static_cast<size_t>(kind)];
  const auto offset = notes.index.OffsetOf(id);
  // An unknown note answers 1 without going through Fail, so it does not become the last error.
  if (!offset || !notes.context) return 1;
  return Fail(kit::Guarded([&] {
    // The cursor is made when a note of this kind is first opened and then kept for later ones.
    if (!notes.cursor) {
      const auto entry = package_->Find(notes.index.part());
      if (!entry) throw ReaderError(SX_RERR_CORRUPT);
      notes.cursor = std::make_unique<PartCursor>(*package_, *entry);
    }
    // The prologue goes along with the offset because parsing starts in the middle of the part,
    // where the root's namespace declarations would otherwise be missing.
    sub_ = std::make_unique<TokenSource>(*notes.cursor, *notes.context, kNoteScopes[kind], id,
                                         notes.index.prologue(), *offset);
  }));
}

void DocxReader::CloseSubStream() {
  sub_.reset();
  subError_ = 0;
}

int32_t DocxReader::GetName(int32_t id, char *buffer, int32_t size) const {
  return kit::CopyName(names_, id, buffer, size);
}

void DocxReader::Configure(const kit::HostChoices &choices) {
  // ReadPackage uses the budget and inflateAhead once, so changing them after Begin has no effect
  // on the open package.
  inflationBudget_ = choices.inflationBudget;
  inflateAhead_ = choices.inflateAhead;
  settings_.comments = choices.comments;
  settings_.trackChanges = choices.trackChanges;
}

void DocxReader::CopyNoteLabel(SxNoteLabel &request) const {
  // Stays 1 on each early return; 0 is set after the label has been copied.
  request.result = 1;
  if (request.kind != 0 && request.kind != 1) return;
  const auto label = noteLabels_.Label(static_cast<NoteKind>(request.kind), request.id);
  if (!label) return;
  // One byte of the array is held back for the closing NUL.
  const std::string_view kept = Utf8Prefix(*label, sizeof(request.label) - 1);
  std::memcpy(request.label, kept.data(), kept.size());
  request.label[kept.size()] = '\0';
  request.result = 0;
}

// The second argument selects the request and the first is the address of its structure. A return
// of 0 says that the request was recognised; for note labels and image parts, whether something
// was found is in the request's own result. A null address or an unknown request returns 1.
intptr_t DocxReader::Pass(intptr_t a, intptr_t b) {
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
    case SX_PASS_IMAGE_PART: {
      // The archive entry that the name resolves to names the part.
      auto &request = *reinterpret_cast<SxImagePart *>(a);
      // Before Begin there is no package, and the request is answered as not found.
      const auto entry = package_ && request.name ? package_->Find(request.name) : std::nullopt;
      request.result = entry ? 0 : 1;
      if (entry) request.part = *entry;
      return 0;
    }
    default:
      return 1;
  }
}

}  // namespace docx
