// Walks a parsed page (gumbo's tree) into tokens, a bounded piece at a time:
// the body of a page, or one of its notes. The EPUB reader walks each of its
// spine's documents with it, through hooks of its own.
#ifndef SECTEX_HTML_HTML_WALK_H
#define SECTEX_HTML_HTML_WALK_H

#include <gumbo.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "readers/common/host_cancel.h"
#include "readers/common/name_table.h"
#include "readers/common/token_queue.h"
#include "readers/html/element_styles.h"
#include "readers/html/page_index.h"
#include "sectex/tokens.h"

namespace html {

struct ImageTarget {
  std::string name;
  uint32_t flags = 0;  // IMAGE_IN_DOCUMENT for an image the reader serves itself
};

// How a page's references resolve. A web page's: addresses as written,
// pictures beside it; a book's: its other documents and its package.
class WalkHooks {
 public:
  virtual ~WalkHooks() = default;
  // The link text of an a's href: "#name" for a place in this stream, an
  // address otherwise; "" leaves the link out and keeps its text.
  virtual std::string ResolveHref(std::string_view href);
  // The name a link target of this document takes ("#" + it is its link text).
  virtual std::string TargetName(std::string_view id) { return std::string(id); }
  // An img's src as an Image; none leaves it out (remote images are links,
  // which the walk writes itself).
  virtual std::optional<ImageTarget> ResolveImage(std::string_view src);
  // Whether a link from elsewhere leads to id (a book's documents link to
  // each other), beside the links of this document.
  virtual bool Linked(std::string_view) { return false; }
  // The outline entry (from 1) whose heading starts at the element with
  // this id: a select token tags the next paragraph with it. 0 for none.
  virtual uint32_t OutlineSelectAt(std::string_view) { return 0; }
  // For a heading of level (1 to 6) when headings take no heading style:
  // the outline entry it makes (number from 1 and outline level from 0),
  // which the walk writes with the heading's text and selects for it.
  // selected: an entry already tags it. None: it stays a plain paragraph.
  struct OutlineHeading {
    uint32_t number;
    uint32_t level;
  };
  virtual std::optional<OutlineHeading> HeadingOutline(int, bool) { return std::nullopt; }
};

// Whether an href or src is an address on the web (http, https).
bool IsWebAddress(std::string_view address);
// Whether a relative reference stays beside the document: no scheme, no
// absolute path, no "..", no backslash.
bool StaysBeside(std::string_view reference);

struct WalkContext {
  const PageIndex &index;
  const ElementStyles &styles;
  kit::NameTable &names;
  WalkHooks &hooks;
  // This document is one of several in one stream: its first paragraph
  // starts on a new page unless it is the first.
  bool oneOfSeveral = false;
  bool firstOfSeveral = true;
  // Navigation, headers, footers and asides are left out (the page's main
  // content, when no element of its own holds it).
  bool dropBoilerplate = false;
  // false: h1-h6 take the paragraph style, so that they make no sections
  // (a book whose table of contents makes them instead).
  bool headingStyles = true;
  // hN takes the style of h(N - headingShift), within h1 to h6: a book
  // whose chapters are h2 has them as h1.
  int headingShift = 0;
};

struct NoteMark {
  int kind = -1;  // 0 footnote, 1 endnote; -1: the main stream
  int32_t id = 0;
};

class TreeWalk {
 public:
  // Walks the children of root (the page's body, or a note's element).
  TreeWalk(const WalkContext &context, kit::TokenQueue &queue, const GumboNode *root, NoteMark mark = {});

  // Walks on until pauseBytes are queued or the tree is done; true when done.
  // Asks cancel now and then.
  bool Walk(size_t pauseBytes, const kit::HostCancel &cancel);
  // Elements walked so far, for the reads' progress.
  uint64_t visited() const { return visited_; }
  // The first paragraph is the heading of outline entry number.
  void SelectAtStart(uint32_t number) { pendingSelect_ = number; }

 private:
  enum class Kind : uint8_t {
    kPlain,
    kBlock,
    kInline,
    kLink,
    kList,
    kItem,
    kTable,
    kRow,
    kCell,
    kLateCaption,  // a caption after the first row: a row of its own
    kRuby,
    kRubyText
  };
  struct Frame {
    const GumboNode *node;
    size_t next = 0;
    Kind kind = Kind::kPlain;
    int32_t attribute = 0;  // kInline: its ATTR_* bit
    bool blockPushed = false;
  };
  struct Block {
    BlockStyle style = BlockStyle::kParagraph;
    bool pre = false;
    uint32_t indent = 0;
    uint32_t direction = SX_PDIR_LTR;
    uint8_t alignment = SX_ALIGN_LEFT;
  };
  struct List {
    bool ordered = false;
    uint8_t format = LIST_FORMAT_BULLET;
    int64_t next = 1;
    int64_t step = 1;
    uint32_t id = 0;
  };
  struct Label {
    uint8_t level = 0;
    uint8_t kind = LIST_BULLET;
    uint32_t list = 0;
    std::string text;
    uint8_t format = LIST_FORMAT_BULLET;
    uint32_t number = 0;
  };
  struct TableState {
    uint32_t columns = 0;
    bool started = false;
    bool bordered = false;
    int cells = 0;  // open cells of this table
  };

  void Enter(const GumboNode *node);
  void Leave(const Frame &frame);
  bool EnterElement(const GumboNode *node, Frame &frame);
  void PushBlock(const GumboNode *node, Frame &frame, BlockStyle style);
  void StartList(const GumboNode *node);
  void StartItem(const GumboNode *node);
  void EnterTablePart(const GumboNode *node, Frame &frame);
  void LeaveTablePart(const Frame &frame);
  void EnsureTableStarted();
  void Image(const GumboNode *node);
  void RemoteImage(std::string_view src, std::string_view alt);
  void NoteReference(const NoteReference &reference);
  void Target(const char *id);
  void SelectOutline(uint32_t entry);
  void HeadingOutline(const GumboNode *node, int level);

  void Text(std::string_view text);
  void AppendText(std::string_view text);
  void EnsureParagraph();
  void EnsureFormat();
  void EnsureLink();
  void FlushText();
  void EndParagraph();
  void SoleParagraph(uint8_t breakKind);
  bool TextAllowed() const;

  const WalkContext &context_;
  kit::TokenQueue &queue_;
  NoteMark mark_;
  std::vector<Frame> frames_;
  std::vector<Block> blocks_;
  std::vector<List> lists_;
  std::vector<TableState> tables_;
  std::optional<Label> label_;  // the next paragraph's list label
  std::vector<std::string> targets_;
  uint32_t pendingSelect_ = 0;  // the outline entry the next paragraph belongs to
  uint64_t visited_ = 0;
  uint32_t nextListId_ = 1;
  std::array<int, 8> attributeCounts_{};
  int32_t wantedAttributes_ = 0;
  int32_t emittedAttributes_ = 0;
  std::vector<int32_t> links_;  // open a elements' link ids, -1 for none
  bool linkEmitted_ = false;
  bool paragraphOpen_ = false;
  bool atStart_ = true;
  bool lastWasSpace_ = false;
  bool markPending_ = false;
  bool pageBreakPending_ = false;
  std::string pendingText_;
  uint32_t emittedFlag_ = 0, emittedIndent_ = 0, emittedDirection_ = 0;
  uint8_t emittedAlignment_ = 0;
};

}  // namespace html

#endif
