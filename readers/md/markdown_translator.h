// The parser's events for one stream (the document's body, or one
// footnote's text) turned into tokens: blocks into paragraphs, lists and
// tables, spans into attributes, links and pictures, footnote references
// into note fields.
#ifndef SECTEX_MD_MARKDOWN_TRANSLATOR_H
#define SECTEX_MD_MARKDOWN_TRANSLATOR_H

#include <md4c.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "readers/common/name_table.h"
#include "readers/common/token_queue.h"
#include "readers/md/block_scan.h"

namespace md {

// The style numbers the host gave for the paragraph styles of the stream.
struct StyleNumbers {
  int32_t normal = 0;
  int32_t heading[6] = {};
  int32_t quote = 0;
  int32_t code = 0;
  std::map<std::string, int32_t, std::less<>> codeLanguage;
};

// The footnotes' ids: numbered in the order of their first references, as
// readers of the document see them. The body's stream numbers them as it
// meets their references; the sub-streams look them up.
class NoteOrder {
 public:
  explicit NoteOrder(const BlockScan &scan) : scan_(scan) {}
  // The id of the note label names, numbered at its first reference; 0 when
  // the document does not define it.
  int32_t IdOf(std::string_view label);
  // The footnote of an id handed out, or null.
  const Footnote *NoteOf(int32_t id);

 private:
  const BlockScan &scan_;
  std::map<int, int32_t> ids_;    // a definition's index + 1: its id
  std::vector<int> definitions_;  // an id - 1: the definition's index + 1
};

// What every stream of the document shares.
struct TranslationContext {
  const BlockScan &scan;
  const StyleNumbers &styles;
  kit::NameTable &names;
  NoteOrder &notes;
};

class MarkdownTranslator {
 public:
  // noteId 0 translates the body; else the footnote of that id, whose
  // stream begins with its mark.
  MarkdownTranslator(const TranslationContext &context, kit::TokenQueue &queue, int32_t noteId);

  // The parser's options: GitHub's dialect, with $ and $$ math kept whole.
  static constexpr unsigned kParserFlags = MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS;

  int EnterBlock(MD_BLOCKTYPE type, void *detail);
  int LeaveBlock(MD_BLOCKTYPE type, void *detail);
  int EnterSpan(MD_SPANTYPE type, void *detail);
  int LeaveSpan(MD_SPANTYPE type, void *detail);
  int Text(MD_TEXTTYPE type, std::string_view text);
  // Flushes what is pending at the end of the stream.
  void Finish();

 private:
  struct List {
    bool ordered;
    uint32_t id;
    uint32_t number;
  };
  struct Link {
    bool opened;
  };

  void StartParagraph();
  void EndParagraph();
  void AddText(std::string_view text);
  void AddCodeText(std::string_view text);  // a code or HTML block's lines
  void FlushText();
  void FindNoteReferences();
  void Attribute(int32_t bit, bool on);
  void OpenLink(const std::string &target);
  void EndImage();
  void ReleaseAnchor() {
    if (!heldAnchor_.empty()) ReleaseHeldAnchor();
  }
  void ReleaseHeldAnchor();
  bool TakeHeadingId();
  void AddHeadingAnchor();
  bool TakeAnchor(int32_t nameId);  // false when a heading has the anchor of that name already
  int32_t ParagraphStyle() const;
  bool IsSection() const { return heading_ > 0 && quoteDepth_ == 0 && lists_.empty() && noteId_ == 0; }

  const TranslationContext &context_;
  kit::TokenQueue &queue_;
  int32_t noteId_;
  bool markPending_;

  bool paragraphOpen_ = false;
  int heading_ = 0;
  int quoteDepth_ = 0;
  bool codeBlock_ = false;  // a code or HTML block: its line ends are line breaks
  int32_t codeStyle_ = 0;
  int pendingLineEnds_ = 0;
  std::vector<List> lists_;
  uint32_t nextListId_ = 1;
  bool itemPending_ = false;  // the next paragraph carries the item's label
  std::string taskBox_;
  bool inTable_ = false;
  bool headerRows_ = false;
  uint8_t cellAlignment_ = 0;
  uint8_t emittedAlignment_ = 0;

  std::string pending_;  // text not yet written
  size_t scanFrom_ = 0;  // where references may start in pending_ (code text is not scanned)
  std::vector<Link> links_;
  int imageDepth_ = 0;
  std::string imageSource_;
  std::string alt_;
  // An inline "<a id=NAME>" waiting for its "</a>": together a link target.
  std::string heldAnchor_;
  std::string anchorName_;
  // The body's heading text so far, and the anchors its headings took: a
  // repeated title takes "-1", "-2", ... as GitHub's Markdown numbers them.
  std::string headingText_;
  std::vector<bool> anchorTaken_;  // by name id: a heading's anchor
  std::unordered_map<int32_t, int>
      anchorRepeats_;  // by the name id of a repeated title's anchor: its repeats
};

}  // namespace md

#endif
