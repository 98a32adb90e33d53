// Turns the office:text of an OpenDocument text, or one note or comment of
// it, into tokens as expat delivers it (docs/odt.md lists every mapping).
#ifndef SECTEX_ODT_TEXT_TRANSLATOR_H
#define SECTEX_ODT_TEXT_TRANSLATOR_H

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "readers/common/name_table.h"
#include "readers/common/package.h"
#include "readers/common/token_queue.h"
#include "readers/common/xml_parser.h"
#include "readers/odt/styles.h"
#include "sectex/reader.h"

namespace odt {

// Where each note and comment of the content starts (the byte offset of
// its element), filled while the main stream passes them; ids from 1.
// Notes keep the label their citation shows (text:note-citation).
struct NoteIndex {
  std::vector<uint64_t> footnotes, endnotes, comments;  // [id - 1]
  std::vector<std::string> footnoteLabels, endnoteLabels;
  std::vector<uint64_t> &Of(int kind) { return kind == 0 ? footnotes : kind == 1 ? endnotes : comments; }
  const std::vector<uint64_t> &Of(int kind) const {
    return kind == 0 ? footnotes : kind == 1 ? endnotes : comments;
  }
  std::vector<std::string> *LabelsOf(int kind) {
    return kind == 0 ? &footnoteLabels : kind == 1 ? &endnoteLabels : nullptr;
  }
};

// The document's tracked changes (text:tracked-changes), by change id: the
// main stream reads them first, the notes' streams use them too.
struct TrackedChange {
  enum class Kind : uint8_t { kOther, kInsertion, kDeletion } kind = Kind::kOther;
  std::string deleted;  // a deletion's text, its paragraphs joined by blanks
};
struct TrackedChanges {
  std::unordered_map<std::string, TrackedChange> byId;
  size_t deletedBytes = 0;  // kept of all deletions together
};

struct TranslationContext {
  const StyleSheet &styles;
  const kit::Package *package;  // null for a flat document
  kit::NameTable &names;
  NoteIndex &notes;
  TrackedChanges &changes;
  bool comments = true;  // false: comments are dropped
  int32_t trackChanges = SX_TRACK_ACCEPT;
};

class TextTranslator : public kit::XmlHandler {
 public:
  enum class Scope { kBody, kFootnote, kEndnote, kComment };
  using Context = TranslationContext;

  TextTranslator(const TranslationContext &context, kit::TokenQueue &queue, Scope scope, int32_t noteId = 0);
  void Attach(kit::XmlParser *parser) { parser_ = parser; }

  void StartElement(const kit::XmlName &name, const char **attributes, int depth) override;
  void EndElement(const kit::XmlName &name, int depth) override;
  void Text(std::string_view text) override;
  bool ShouldPause() override;
  void Finish();

 private:
  enum class Kind : uint8_t {
    kTransparent,
    kParagraph,
    kSpan,
    kLink,
    kList,
    kListItem,
    kTable,
    kHeaderRows,
    kRow,
    kCell,
    kFrame,
    kTextBox,
    kShape,
    kImage,
    kFrameTitle,
    kFrameDescription,
    kLiveDate,
    kRuby,
    kRubyText,
    kAnnotationCreator,
    kAnnotationDate,
    kNote,           // the note or comment of a sub-stream
    kNoteReference,  // a note in the main stream: only its citation is read
    kCitation,
    kChanges,      // inside text:tracked-changes
    kDeletedText,  // the text of a deletion there
    kNoteBody
  };
  struct Frame {
    Kind kind;
    bool flag = false;  // kLink: a link was opened
  };
  struct ParagraphState {
    const Style *style = nullptr;
    std::optional<int> level;  // text:h's outline level
    bool heading = false;
    bool numbered = true;          // a heading that counts (not text:is-list-header)
    std::optional<int> restartAt;  // text:restart-numbering with its text:start-value
    bool started = false;
    bool listDone = false;
    bool atStart = true;  // no text yet: leading blanks are dropped
  };
  struct ListState {
    const ListStyle *style = nullptr;
    std::string styleName;
    uint32_t id = 0;
  };
  struct ItemState {
    bool header = false;
    bool labelled = false;  // its first paragraph has its label
    std::optional<int> startValue;
  };
  struct CounterSet {
    std::array<int, kListLevels> counters{};
    uint32_t id = 0;
  };
  // A cell spanning rows: it covers its columns up to lastRow.
  struct Cover {
    uint32_t firstRow = 0, lastRow = 0;
    uint32_t start = 0, span = 1;
  };
  struct TableState {
    uint32_t columns = 0;
    std::optional<uint64_t> heldStart;  // the start token, until the first cell says the borders
    uint32_t row = 0;
    uint32_t repeat = 0;  // empty copies owed after the current cell
    bool started = false;
    bool header = false;  // inside table:table-header-rows
    bool rowOpen = false;
    uint32_t column = 0;
    std::vector<Cover> covers;
  };
  struct FrameState {
    uint32_t width = 0, height = 0;
    std::string title, description;
    std::vector<std::string> images;
  };

  void StartText(std::string_view local, const char **attributes, int depth);
  void StartTable(std::string_view local, const char **attributes, int depth);
  void StartDraw(std::string_view local, const char **attributes, int depth);
  void EndFrame(const Frame &frame);
  void Push(Kind kind, bool flag = false) { frames_.push_back({kind, flag}); }
  void Skip(int depth) { skipDepth_ = depth; }

  void StartParagraph(const char **attributes, bool heading);
  void EndParagraph();
  void EnsureParagraphStarted();
  void EnsureFormat();
  void AppendText(std::string_view text);
  void AppendLiteral(std::string_view text);
  void FlushText(bool paragraphEnd = false);
  void EnterRegion();
  void LeaveRegion();

  void StartList(const char **attributes);
  void StartListItem(const char **attributes, bool header);
  void EmitListItem();

  void EnsureTableStarted();
  void ReleaseTableStart(TableState &table);
  void StartRow();
  void EndRow();
  void StartCell(const char **attributes);
  void CoveredCell();
  void EndCell();
  void CountColumns(const char **attributes);

  void StartChangeElement(std::string_view local, const char **attributes, int depth);
  void ChangeMark(std::string_view local, const char **attributes);
  void KeepDeleted(std::string_view text);
  bool Suppressed() const { return !openInsertions_.empty(); }
  void StartNote(const char **attributes, int depth, bool comment);
  void SendCommentAuthor();
  void StartMark();
  void EmitImage(const FrameState &frame);
  void Bookmark(const char **attributes);
  bool OpenLink(const std::string &target);
  bool TextAllowed() const;
  std::optional<std::string> ListLabel(uint8_t *level, uint8_t *format, uint32_t *number, uint32_t *list,
                                       uint32_t *indent);
  std::optional<std::string> HeadingLabel(uint8_t *level, uint8_t *format, uint32_t *number);

  const TranslationContext &context_;
  kit::TokenQueue &queue_;
  const Scope scope_;
  const int32_t noteId_;
  kit::XmlParser *parser_ = nullptr;

  bool active_ = false;  // inside office:text, or the sub-stream's note
  int skipDepth_ = 0;
  std::vector<Frame> frames_;
  std::vector<ParagraphState> paragraphs_;
  std::vector<const Style *> spans_;
  std::vector<ListState> lists_;
  std::vector<ItemState> items_;
  std::unordered_map<std::string, CounterSet> counters_;  // by list style
  uint32_t nextListId_ = 0;
  std::array<int, kListLevels> headingCounters_{};
  std::vector<TableState> tables_;
  std::vector<FrameState> drawFrames_;
  int regionDepth_ = 0;
  int linkDepth_ = 0;
  std::string liveDate_;
  uint8_t liveDateFormat_ = 0;
  std::string rubyText_;
  std::string author_, date_;
  std::string *citation_ = nullptr;          // the label of the note being passed
  TrackedChange *change_ = nullptr;          // the change being read in text:tracked-changes
  std::vector<std::string> openInsertions_;  // insertions left out while changes are rejected
  bool authorSent_ = false;

  std::string pendingText_;
  bool lastWasSpace_ = false;
  RunFormat emittedFormat_;
  bool formatKnown_ = false;
  bool formatReady_ = false;
  uint32_t emittedFlag_ = 0, emittedIndent_ = 0, emittedDirection_ = 0;
  uint8_t emittedAlignment_ = 0;
};

}  // namespace odt

#endif
