// The part that the three converters share: reading every token, keeping the
// state of paragraphs, character attributes, links, lists, tables and notes,
// and calling the output format's hooks in an order that always nests.
//
// Output model. Inline content of the current paragraph collects in body();
// blocks collect in out(), which is written with one CREQ_WRITE after each
// block. Every block ends with a newline, so each write is whole lines and
// the module's line breaking never has to cut inside a word or a tag.
//
// Note runs. A note's sub-stream starts with its mark, a Field of the run's
// kind; the mark opens the note. End closes what is open, the note too; a
// later run of the same note mode whose content comes without a mark first
// continues the last note (a note that spans several chunks), and a run that
// holds only the separator ends it.
#ifndef SECTEX_CONVERTERS_COMMON_CONVERTER_H
#define SECTEX_CONVERTERS_COMMON_CONVERTER_H

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "converters/common/address.h"
#include "converters/common/identifiers.h"
#include "converters/common/images.h"
#include "converters/common/requests.h"
#include "converters/common/text.h"
#include "converters/common/token_view.h"

namespace sectex::conv {

enum class NoteKind { kFootnote, kEndnote, kComment, kReference };

struct Note {
  NoteKind kind = NoteKind::kFootnote;
  std::optional<int32_t> id;  // none for a body that came without its mark
  bool continued = false;     // a later part of a note split over runs
};

struct ListItem {
  int level = 0;
  uint8_t kind = LIST_BULLET;
  uint32_t list = 0;
  std::string label;
  uint8_t format = LIST_FORMAT_UNKNOWN;  // LIST_FORMAT_* of the item's level
  std::optional<uint32_t> number;        // the item's number, when the token carries it
};

struct Paragraph {
  int level = 0;  // heading level 1..6, 0 for a body paragraph
  std::string style;
  uint8_t align = SX_ALIGN_LEFT;
  bool rightToLeft = false;
  std::optional<ListItem> item;  // set for a list paragraph that is no heading
  std::string label;             // a heading's list label, written before its text
  int continuesItem = -1;        // an indented paragraph inside a list item: the item's level
  std::string id;                // a heading's: its bookmark's target id, else a slug of its text
};

struct List {
  uint8_t kind = LIST_BULLET;
  uint32_t id = 0;
  int start = 1;  // the first item's number
  uint8_t format = LIST_FORMAT_UNKNOWN;
  uint32_t itemIndent = 0;  // the left indent of its last item's paragraph, twips
};

struct TableStart {
  uint32_t columns = 0;
  bool bordered = true;  // a table token without flags keeps the borders
};

struct CellStart {
  uint32_t span = 1;  // columns
  uint32_t rows = 1;
  bool bordered = false;  // the cell draws its own borders
  bool header = false;    // a cell of a leading header row
};

enum class RubyPart { kBase, kText, kEnd };

// Attribute bits of the converter's own, beside the ATTR_* of the tokens:
// tracked insertions and deletions shown with --track-changes=all.
constexpr uint32_t kAttrInserted = 1u << 16;
constexpr uint32_t kAttrDeleted = 1u << 17;

struct Link {
  Address address;
  std::string targetId;    // kInternal: the id of the link target
  std::string targetFile;  // kInternal: the file that holds it, empty for this one
  // How the output refers to an internal link's target: "#id" or "file#id".
  std::string InternalHref() const { return targetFile + "#" + targetId; }
};

// One open inline element: an attribute (bits ATTR_*) or the current link.
struct Inline {
  bool link = false;
  uint32_t attributes = 0;
  bool operator==(const Inline &) const = default;
};

class Converter {
 public:
  // Past this size a paragraph is written in parts, so memory stays bounded.
  static constexpr size_t kBodyLimit = 64 * 1024;

  Converter(ExportJob *job, SxConverterRequestFn request, const sx_word *services, const sx_word *options);
  virtual ~Converter() = default;
  Converter(const Converter &) = delete;
  Converter &operator=(const Converter &) = delete;

  int32_t Begin(uint32_t flags, int32_t title, uint32_t noteMode);
  int32_t End();
  intptr_t Passthrough();
  // Answers the bytes the token occupies, or -1.
  int32_t Handle(const uint8_t *token);

 protected:
  // How attributes nest: one element per attribute inside the link, or one
  // element for the whole set of attributes, inside the link.
  enum class InlineStyle { kNested, kFlat };
  void SetInlineStyle(InlineStyle style) { inlineStyle_ = style; }
  // How document text is escaped before Text() gets it.
  void SetTextEscape(Escape escape) { textEscape_ = escape; }
  // How equations are written: as their linear text (the text runs between
  // the math tokens), or as MathML from their markup, in HTML or in XML
  // (where the math element carries the MathML namespace).
  enum class MathStyle { kLinear, kHtml, kXml };
  void SetMathStyle(MathStyle style) { mathStyle_ = style; }

  // --- inline hooks: append to body() -----------------------------------
  virtual void Text(std::string_view text) = 0;  // document text, converted and escaped
  virtual void OpenInline(const Inline &element) = 0;
  virtual void CloseInline(const Inline &element) = 0;
  virtual void LineBreak() = 0;
  virtual void Tab() = 0;
  // first: this is the first reference to the note in the section.
  virtual void NoteReference(NoteKind kind, int32_t id, bool first) = 0;
  virtual void Target(const std::string &id) = 0;
  virtual void Image(const ImageToken &image, const PlacedImage &placed) = 0;
  // An equation written as its linear text starts or ends (display: one of
  // a math paragraph); its text comes through Text() between the two.
  virtual void LinearMath(bool /*start*/, bool /*display*/) {}
  // A link ends while its paragraph is still open; text is what it showed.
  virtual void LinkEnded(const Link &, std::string_view /*text*/) {}
  // A run other than a title begins; continues_notes: a note run that
  // follows a run of the same note mode.
  virtual void RunStarted(bool /*continues_notes*/) {}
  // Ruby: the base text follows kBase, the annotation kText.
  virtual void Ruby(RubyPart part) = 0;
  // A comment's author and date, after its mark (date as the document gives it).
  virtual void CommentBy(std::string_view author, std::string_view date) = 0;

  // --- block hooks: append to out() --------------------------------------
  // The paragraph's content is body(); a paragraph longer than the body limit
  // comes in parts (first and last tell which).
  virtual void EmitParagraph(const Paragraph &paragraph, bool first, bool last) = 0;
  virtual void OpenList(const List &list) = 0;
  virtual void CloseList(const List &list) = 0;
  virtual void OpenItem(const ListItem &item) = 0;
  virtual void CloseItem() = 0;
  virtual void Break(uint8_t kind) = 0;
  virtual void OpenTable(const TableStart &table) = 0;
  virtual void CloseTable() = 0;
  virtual void OpenRow(bool header) = 0;  // header: one of the table's leading header rows
  virtual void CloseRow() = 0;
  virtual void OpenCell(const CellStart &cell) = 0;
  virtual void CloseCell() = 0;
  // The place of a cell that the merged cell above covers (its content is dropped).
  virtual void CoveredCell(uint32_t /*span*/) {}
  virtual void OpenNote(const Note &note) = 0;
  virtual void CloseNote(const Note &note) = 0;

  const Encoding &encoding() const { return encoding_; }
  const Requests &requests() const { return requests_; }
  std::string &body() { return body_; }
  std::string &out() { return out_; }
  const Link *link() const { return link_ ? &*link_ : nullptr; }
  uint32_t attributes() const { return attributes_; }  // ATTR_* in force
  bool in_note_run() const { return noteMode_ != 0; }
  // What a reference to the note and the note itself show, in UTF-8: the
  // document's own label when the reader gives one (a footnote's number in
  // its format, a custom mark), else NoteLabel.
  const std::string &LabelOf(NoteKind kind, int32_t id);

 private:
  struct Table {
    bool row = false, cell = false;
    bool headerRow = false;    // the open row is a header row
    bool bodyStarted = false;  // a row other than a leading header row came
  };
  struct Pending {  // properties of the paragraph being read
    int32_t style = 0;
    uint8_t align = SX_ALIGN_LEFT;
    uint32_t indent = 0;
    bool rightToLeft = false;
    std::optional<ListItem> item;
  };

  int32_t Dispatch(const TokenView &token);
  int32_t OnText(const TokenView &token);
  int32_t OnField(const TokenView &token);
  int32_t OnLink(const TokenView &token);
  int32_t OnTable(const TokenView &token);
  int32_t OnListItem(const TokenView &token);
  int32_t OnInline(const TokenView &token);
  int32_t SkipCovered(const TokenView &token);
  void OpenCellOf(const CellStart &cell);
  int32_t OnImage(const TokenView &token);
  int32_t OnMath(const TokenView &token);
  bool SkipsMathText() const { return inMath_ && mathStyle_ != MathStyle::kLinear; }
  void CloseMath();
  void OnNoteReference(NoteKind kind, int32_t id);

  // Content from the document's text and special characters; in a title
  // run written at once, else into the body.
  void DocumentText(std::string_view text);
  void CodePointText(uint32_t codePoint);
  void Content(std::string_view text);
  void BeforeContent(bool visible = true);
  void EnsureCell();
  void Reconcile(bool open = true);
  void WantedInline(std::vector<Inline> &wanted) const;
  void CloseAllInline();
  void EndLink();
  void FinishParagraph(bool keepProperties = false);
  void FlushBody(bool last);
  void ParagraphEnd();
  int ResolveLevel(const std::optional<StyleInfo> &style);
  int PendingLevel();
  std::string HeadingId();
  const std::optional<StyleInfo> &StyleOf(int32_t number);
  void PlaceInList(const ListItem &item);
  std::optional<int> ContinuedLevel(uint32_t indent);
  void CloseLists();
  void CloseTables();
  void CloseTableLevel();
  void EnsureNote();
  void CloseNoteElement();
  std::optional<NoteKind> RunNoteKind() const;
  void CloseBlocks();
  void Flush();
  void ResetRun();

  Requests requests_;
  Encoding encoding_;
  Escape textEscape_ = Escape::kMarkup;
  ImageExporter images_;
  TargetIds targetIds_;
  InlineStyle inlineStyle_ = InlineStyle::kNested;
  MathStyle mathStyle_ = MathStyle::kLinear;

  // The run.
  bool title_ = false;
  bool titleDone_ = false;
  uint32_t noteMode_ = 0;
  uint32_t lastNoteMode_ = 0;
  bool sectionStart_ = false;  // the run's first paragraph is still to end
  // What the run's first paragraph, the heading, holds for its id.
  std::string headingTarget_, headingText_;

  // The paragraph.
  Pending pending_;
  bool paragraphOpen_ = false;     // content has started
  bool paragraphEmitted_ = false;  // its first part was written
  bool paragraphShown_ = false;    // it holds more than blanks
  Paragraph paragraph_;
  std::string body_, out_;

  // Inline state.
  uint32_t attributes_ = 0;
  std::optional<Link> link_;
  std::string linkText_;
  std::vector<Inline> openInline_;
  bool inMath_ = false;  // between a math start and its end, written as markup
  std::vector<Inline> wantedInline_;
  std::string converted_;  // document text in the output's form, before Text()

  std::vector<List> lists_;
  std::vector<Table> tables_;
  int ignoredTables_ = 0;
  bool skippingCell_ = false;  // inside a cell that a merged cell covers
  int skippedTables_ = 0;      // tables nested in it

  bool noteOpen_ = false;
  Note note_;
  std::optional<Note> lastNote_;

  intptr_t renderedRefs_ = 0;
  // Notes referenced since the host last asked (Passthrough): the section's.
  std::set<std::pair<int, int32_t>> referenced_;
  // Once the host has asked, the notes that the following note runs may
  // write, each once: a note that the section did not reference, or wrote
  // already, is read and dropped.
  bool noteFilterArmed_ = false;
  std::set<std::pair<int, int32_t>> noteFilter_;
  bool droppingNote_ = false;
  std::unordered_set<std::string> targetsPlaced_;
  std::unordered_map<int32_t, std::optional<StyleInfo>> styles_;
  std::map<std::pair<int, int32_t>, std::string> labels_;
};

}  // namespace sectex::conv

#endif
