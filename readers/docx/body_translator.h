// Turns the WordprocessingML of a document body, a note or a comment into
// tokens, as expat delivers it (docs/docx.md lists every mapping).
#ifndef SECTEX_DOCX_BODY_TRANSLATOR_H
#define SECTEX_DOCX_BODY_TRANSLATOR_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "readers/docx/core_properties.h"
#include "readers/docx/field_instruction.h"
#include "readers/docx/kit.h"
#include "readers/docx/note_labels.h"
#include "readers/docx/numbering.h"
#include "readers/docx/omml_tree.h"
#include "readers/docx/relationships.h"
#include "readers/docx/styles.h"
#include "sectex/reader.h"

namespace docx {

// What the host chose for comments and tracked changes (SX_HOST_READER_SETTINGS).
struct TranslationSettings {
  bool comments = true;  // false: comment references are dropped
  int32_t trackChanges = SX_TRACK_ACCEPT;
};

// What a stream's translation reads: shared by every stream of a document,
// except the relationships, which belong to the stream's part.
struct StreamContext {
  const StyleSheet &styles;
  const Numbering &numbering;
  const FontTable &fonts;
  const Relationships &relationships;
  NameTable &names;
  const TranslationSettings &settings;
  NoteLabels &noteLabels;  // filled by the main stream, read for the notes' marks
  const CoreProperties &properties;
};

class BodyTranslator : public XmlHandler {
 public:
  // What the stream holds: the body of the main document, or one note or
  // comment (its element lies at depth 2), which starts with its own mark.
  enum class Scope { kBody, kFootnote, kEndnote, kComment };
  using Context = StreamContext;

  BodyTranslator(const StreamContext &context, TokenQueue &queue, Scope scope, int32_t noteId = 0);
  // The parser to stop when a note's element ends.
  void Attach(XmlParser *parser) { parser_ = parser; }

  void StartElement(const XmlName &name, const char **attributes, int depth) override;
  void EndElement(const XmlName &name, int depth) override;
  void Text(std::string_view text) override;
  bool ShouldPause() override;
  // Flushes what is pending at the end of the stream.
  void Finish();

 private:
  enum class Kind : uint8_t {
    kTransparent,  // children are read as if they stood in the parent
    kParagraph,
    kParagraphProperties,
    kRun,
    kRunProperties,
    kText,
    kInstruction,
    kHyperlink,
    kSimpleField,
    kTable,
    kTableGrid,
    kRow,
    kCell,
    kCellProperties,
    kTableProperties,
    kRowProperties,
    kBorders,         // tblBorders, tcBorders: each child is one border
    kMarkProperties,  // the rPr of a paragraph's mark
    kRuby,
    kRubyText,
    kRubyBase,
    kTracked,  // w:ins, w:del and moves shown with their marks
    kContentControl,
    kControlProperties,
    kTextBox,
    kDrawing,
    kShape,
    kPicture,  // w:pict, w:object: like kTransparent, but its content is no run content
    kAlternate,
    kSectionProperties,  // w:sectPr: only its note numbering is read
    kNoteProperties,     // w:footnotePr (flag false) or w:endnotePr (flag true) of a w:sectPr
    kLeaf
  };
  struct Frame {
    Kind kind;
    bool flag = false;  // kHyperlink: a link was opened; kAlternate: a choice was taken;
                        // kBorders: a cell's; kTracked: a deletion
  };
  struct ParagraphState {
    ParagraphProperties direct;
    const Style *style = nullptr;
    bool started = false;
    bool listDone = false;
    bool markDeleted = false;   // a tracked deletion of its paragraph mark
    bool markInserted = false;  // a tracked insertion of its paragraph mark
  };
  struct RunState {
    RunProperties direct;
    bool formatReady = false;
  };
  struct TableState {
    uint32_t columns = 0;
    bool started = false;
    std::string style;            // w:tblStyle
    std::optional<bool> borders;  // w:tblBorders: some border is drawn
    bool rowStarted = false, headerRow = false;
    uint32_t row = 0, column = 0;  // the current row and grid column
  };
  enum class VerticalMerge : uint8_t { kNone, kRestart, kContinue };
  struct CellState {
    uint32_t span = 1;
    uint32_t column = 0;
    bool started = false;
    bool bordered = false;
    VerticalMerge merge = VerticalMerge::kNone;
  };
  // A cell merged with the cells below it: its start token and theirs stay
  // queued until the merge ends, when its row count is written in.
  struct Merge {
    size_t table;  // index in tables_
    uint32_t column;
    uint32_t lastRow;
    uint64_t start;
    std::vector<uint64_t> continued;
  };
  struct FieldState {
    FieldInstruction::Kind kind = FieldInstruction::Kind::kOther;
    bool simple = false;
    bool classified = false;
    bool inResult = false;
    bool linkOpen = false;
    uint8_t dateFormat = kDefaultDateFormat;
    bool resultSeen = false;  // kDocumentDate: its stored result has text
    std::string property, picture;
    std::string instruction;
    std::string cached;
  };
  struct Blip {
    std::string name;
    bool external = false;
  };
  struct DrawingState {
    uint32_t width = 0, height = 0;
    std::string alt;
    std::vector<Blip> blips;
  };
  struct ShapeSize {
    uint32_t width = 0, height = 0;
  };

  void StartContent(const XmlName &name, const char **attributes, int depth);
  void StartWordElement(std::string_view local, const char **attributes, Kind parent);
  void StartRunChild(std::string_view local, const char **attributes);
  void StartParagraphProperty(const XmlName &name, const char **attributes, int depth);
  void StartOther(const XmlName &name, const char **attributes, int depth);
  void StartSectionProperty(const XmlName &name, const char **attributes, int depth, Kind parent);
  void EndSectionProperties();
  void NoteReference(bool endnote, int32_t id, const char **attributes);
  std::string_view WithoutRepeatedMark(std::string_view text);
  void EndFrame(const Frame &frame);
  Kind EnclosingKind() const;
  void Push(Kind kind, bool flag = false) { frames_.push_back({kind, flag}); }
  void Skip(int depth) { skipDepth_ = depth; }

  void EnsureParagraphStarted();
  void EnsureRunFormat();
  void EmitFormat(const RunFormat &format);
  void FlushText();
  void AppendText(std::string_view text);
  bool Suppressed() const;
  FieldState *CollectingDate();

  void EnterRegion();
  void LeaveRegion();
  void EnsureTableStarted();
  void EnsureRowStarted();
  void EnsureCellStarted();
  void ReadTableProperty(std::string_view local, const char **attributes, int depth);
  void ReadBorder(const char **attributes, bool cell);
  Merge *OpenMerge(size_t table, uint32_t column);
  void EndMerges(size_t table, bool all);
  void EndMerge(size_t index);
  void AbandonMerges();
  void LimitHeldTable();  // lets a held table go once it holds too much
  void EndJoinedParagraph();
  void StartTracked(bool deletion);
  void SymbolCharacter(const char **attributes);

  void BeginField(bool simple, std::string instruction);
  void SeparateField();
  void EndField();
  void ClassifyField(FieldState &field);
  void FinishField(FieldState &field);

  void OpenHyperlink(const char **attributes);
  void AddBookmark(const char **attributes);
  void AddBlip(const char **attributes);
  void AddVmlImage(const char **attributes);
  void EmitImage(const std::string &name, bool external, uint32_t width, uint32_t height,
                 std::string_view alt);
  void EmitMath();

  const StreamContext &context_;
  // The note whose custom mark the rest of the current run's text is.
  std::optional<std::pair<NoteKind, int32_t>> customMark_;
  // A note with a custom mark repeats the mark as its first text; the mark
  // already heads the note, so that text is left out.
  std::string markToSkip_;
  // The note numbering of the w:sectPr being read, and whether that section
  // ends with the paragraph that holds it (else it ends where it stands).
  std::array<NoteNumbering, 2> sectionNumbering_;
  bool sectionEndsWithParagraph_ = false;
  TokenQueue &queue_;
  const Scope scope_;
  const int32_t noteId_;
  XmlParser *parser_ = nullptr;

  bool active_ = false;
  int skipDepth_ = 0;
  std::vector<Frame> frames_;
  std::vector<ParagraphState> paragraphs_;
  std::vector<RunState> runs_;
  std::vector<TableState> tables_;
  std::vector<CellState> cells_;
  std::vector<FieldState> fields_;
  std::vector<DrawingState> drawings_;
  std::vector<ShapeSize> shapes_;
  struct ControlState {
    bool checkbox = false, checked = false;
  };
  std::vector<ControlState> controls_;
  std::vector<Merge> merges_;
  int regionDepth_ = 0;
  OmmlBuilder math_;  // active inside an equation, which it reads whole
  ListCounters lists_;
  bool joining_ = false;  // a paragraph's end was left out and no paragraph has taken it up yet
  int rubyTextDepth_ = 0;
  std::string rubyText_;
  bool rubyBase_ = false;

  std::string pendingText_;
  RunFormat emittedFormat_;
  bool formatKnown_ = false;
  uint32_t emittedFlag_ = 0, emittedIndent_ = 0, emittedDirection_ = 0;
  uint8_t emittedAlignment_ = 0;
};

}  // namespace docx

#endif
