#include "converters/md/md_converter.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "converters/common/notes.h"
#include "converters/common/text.h"
#include "sectex/host.h"

namespace sectex::conv {
namespace {

// Characters that are markup wherever they stand, by byte.
constexpr std::array<bool, 256> kAlwaysEscaped = [] {
  std::array<bool, 256> table{};
  for (const char c : std::string_view("\\`*_[]<|~&$")) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool AlwaysEscaped(char c) { return kAlwaysEscaped[static_cast<unsigned char>(c)]; }

// Characters that are markup only at the start of a line.
bool LineStartEscaped(char c) { return c == '#' || c == '>' || c == '+' || c == '-' || c == '='; }

// A word that the Markdown reader turns into a link by itself reads its
// characters literally: backslashes would show.
bool IsAddressWord(std::string_view word) {
  return word.substr(0, 4) == "www." || word.find("://") != std::string_view::npos ||
         word.find('@') != std::string_view::npos;
}

// Appends document text to out as Markdown that shows it literally.
// lineStart: the text begins a line, where blocks (headings, quotes, lists,
// code) could start.
void AppendEscaped(std::string &out, std::string_view text, bool lineStart) {
  size_t i = 0;
  if (lineStart) {
    while (i < text.size() && text[i] == ' ') ++i;  // leading blanks would make code
    if (i < text.size() && LineStartEscaped(text[i])) {
      out += '\\';
    } else {
      size_t digits = i;
      while (digits < text.size() && digits - i < 9 && text[digits] >= '0' && text[digits] <= '9') ++digits;
      if (digits > i && digits < text.size() && (text[digits] == '.' || text[digits] == ')')) {
        out.append(text.substr(i, digits - i));
        out += '\\';
        i = digits;
      }
    }
  }
  // The bytes before `copied` are in out: runs without markup are copied
  // whole, and only a word with markup in it is looked at as a word.
  const size_t first = i;
  size_t copied = i;
  size_t wordStart = std::string_view::npos;
  bool address = false;
  for (size_t at = i; at < text.size(); ++at) {
    const char c = text[at];
    if (!AlwaysEscaped(c)) continue;
    const size_t blank = at == 0 ? std::string_view::npos : text.rfind(' ', at - 1);
    const size_t start = blank == std::string_view::npos ? 0 : blank + 1;
    if (start != wordStart) {
      // A word that begins before the text does (after its escaped number) is no address.
      wordStart = start;
      const size_t end = std::min(text.find(' ', at), text.size());
      address = start >= first && IsAddressWord(text.substr(start, end - start));
    }
    if (address && c != '<' && c != '|') continue;
    out.append(text.substr(copied, at - copied));
    out += '\\';
    copied = at;
  }
  out.append(text.substr(copied));
}

std::string Escaped(std::string_view text, bool lineStart) {
  std::string out;
  AppendEscaped(out, text, lineStart);
  return out;
}

// A blank as emphasis sees it at the start of text: ASCII or no-break space.
bool StartsBlank(std::string_view text) {
  return !text.empty() && (text[0] == ' ' || text[0] == '\t' || text.substr(0, 2) == "\xC2\xA0");
}
bool EndsBlank(std::string_view text) {
  return !text.empty() && (text.back() == ' ' || text.back() == '\t' ||
                           (text.size() >= 2 && text.substr(text.size() - 2) == "\xC2\xA0"));
}

// True when nothing but emphasis openers stands between the last line start
// and the end of text.
bool AtLineStart(const std::string &text) {
  // From the end, so that a long line costs only its trailing openers.
  size_t at = text.size();
  while (at > 0 && (text[at - 1] == '*' || text[at - 1] == '~')) --at;
  return at == 0 || text[at - 1] == '\n';
}

std::string MathText(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '$' || c == '|' || c == '\\' || c == '<' || c == '`') out += '\\';
    out += c;
  }
  return out;
}

bool IsPunctuation(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x80 && std::ispunct(byte);
}

const char *HtmlTag(uint32_t attribute, bool open) {
  switch (attribute) {
    case ATTR_BOLD:
      return open ? "<strong>" : "</strong>";
    case ATTR_ITALIC:
      return open ? "<em>" : "</em>";
    case ATTR_STRIKE:
      return open ? "<del>" : "</del>";
    default:
      return "";
  }
}

const char *Delimiter(uint32_t attribute, bool open) {
  switch (attribute) {
    case ATTR_BOLD:
      return "**";
    case ATTR_ITALIC:
      return "*";
    case ATTR_STRIKE:
      return "~~";
    case ATTR_UNDERLINE:
      return open ? "<u>" : "</u>";
    case ATTR_SUPERSCRIPT:
      return open ? "<sup>" : "</sup>";
    case ATTR_SMALL_CAPS:
      return open ? "<span style=\"font-variant:small-caps\">" : "</span>";
    case ATTR_RTL:
      return open ? "<span dir=\"rtl\">" : "</span>";
    case kAttrInserted:
      return open ? "<ins>" : "</ins>";
    case kAttrDeleted:
      return open ? "<del>" : "</del>";
    default:
      return open ? "<sub>" : "</sub>";
  }
}

// A link destination that needs no brackets: blanks, parentheses and angle
// brackets percent-encoded.
std::string Destination(std::string_view href) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : href) {
    auto byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || c == '(' || c == ')' || c == '<' || c == '>' || c == '\\' || byte == 0x7f) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

bool IsCodeStyle(const std::string &style) {
  std::string lower = LowerAscii(style);
  return lower.find("code") != std::string::npos || lower.find("preformatted") != std::string::npos ||
         lower.find("verbatim") != std::string::npos;
}

std::string Fence(std::string_view text) {
  std::string fence = "```";
  while (text.find(fence) != std::string_view::npos) fence += '`';
  return fence;
}

}  // namespace

void MdConverter::RunStarted(bool) {
  lists_.clear();
  tables_.clear();
  marks_.clear();
  notePrefix_.clear();
  inNote_ = false;
  raw_.clear();
  openersEnd_ = std::string::npos;
}

void MdConverter::InsertBeforeOpeners(std::string_view text) {
  body().insert(openersStart_, text);
  for (Mark &mark : marks_)
    if (mark.at != kFlushed && mark.at >= openersStart_) mark.at += text.size();
  openersStart_ += text.size();
  openersEnd_ += text.size();
}

void MdConverter::Text(std::string_view text) {
  if (body().size() == openersEnd_) {
    // Emphasis must not open before a blank: the blanks go in front of it.
    size_t blanks = text.find_first_not_of(' ');
    if (blanks == std::string_view::npos) blanks = text.size();
    InsertBeforeOpeners(text.substr(0, blanks));
    text.remove_prefix(blanks);
  }
  raw_ += text;
  if (!mathDelimiter_.empty()) {
    body() += MathText(text);
    return;
  }
  AppendEscaped(body(), text, !InTable() && AtLineStart(body()));
  if (!text.empty()) openersEnd_ = std::string::npos;
}

// An equation's linear text between dollar signs, the way math-aware
// Markdown readers take it: only what would end it or a table cell escaped.
void MdConverter::LinearMath(bool start, bool display) {
  if (start) {
    mathDelimiter_ = display ? "$$" : "$";
    body() += mathDelimiter_;
  } else if (!mathDelimiter_.empty()) {
    body() += mathDelimiter_;
    mathDelimiter_.clear();
  }
  openersEnd_ = std::string::npos;
}

void MdConverter::OpenInline(const Inline &element) {
  std::string &out = body();
  if (out.size() != openersEnd_) openersStart_ = out.size();
  std::string opener = element.link ? "[" : Delimiter(element.attributes, true);
  std::string closer = element.link ? std::string() : Delimiter(element.attributes, false);
  if (const Link *current = link(); element.link && current) {
    // The link's address is known now; the link may end after it is gone.
    std::string href =
        current->address.kind == Address::Kind::kInternal ? current->InternalHref() : current->address.href;
    if (!href.empty()) {
      closer = "](";
      encoding().Utf8(closer, Destination(href), Escape::kNone);
      closer += ')';
    }
  }
  marks_.push_back(Mark{out.size(), opener, closer});
  out += opener;
  openersEnd_ = out.size();
}

void MdConverter::CloseInline(const Inline &element) {
  std::string &out = body();
  Mark mark = marks_.empty() ? Mark{kFlushed, "", ""} : marks_.back();
  if (!marks_.empty()) marks_.pop_back();
  const size_t contentAt = mark.at + mark.opener.size();
  if (mark.at != kFlushed && out.size() == contentAt && !element.link) {
    out.resize(mark.at);  // an element with nothing in it is left out
    openersEnd_ = out.size() > openersStart_ ? out.size() : std::string::npos;
    return;
  }
  openersEnd_ = std::string::npos;
  size_t blanks = out.size();
  while (blanks > contentAt && (out[blanks - 1] == ' ' || out[blanks - 1] == '\n')) --blanks;
  std::string trailing = out.substr(blanks);
  out.resize(blanks);
  if (mark.at != kFlushed && blanks == contentAt && !element.link) {
    out.resize(mark.at);
    out += trailing;
    return;
  }
  if (element.link) {
    if (!mark.closer.empty()) {
      out += mark.closer;
    } else if (mark.at != kFlushed) {
      out.erase(mark.at, 1);  // nowhere to go: the text alone
    }
  } else if (mark.at != kFlushed && mark.opener[0] != '<' &&
             (IsPunctuation(out[contentAt]) || IsPunctuation(out.back()) ||
              StartsBlank(std::string_view(out).substr(contentAt)) || EndsBlank(out))) {
    // Next to punctuation a delimiter run may not open or close: tags always do.
    out.replace(mark.at, mark.opener.size(), HtmlTag(element.attributes, true));
    out += HtmlTag(element.attributes, false);
  } else {
    out += mark.closer;
  }
  out += trailing;
}

void MdConverter::LineBreak() {
  const char *lineBreak = InTable() ? "<br>" : "  \n";  // not a backslash: an address before it would take it
  // A code block keeps its lines, and the words on either side stay apart in
  // the plain text; a table cell's text stays on one line.
  raw_ += InTable() ? ' ' : '\n';
  if (body().size() == openersEnd_) {
    InsertBeforeOpeners(lineBreak);  // emphasis must not open before it
  } else {
    body() += lineBreak;
  }
}

void MdConverter::Tab() { Text(" "); }

void MdConverter::NoteReference(NoteKind kind, int32_t id, bool) {
  if (chunkEvents_) Report(SX_CHUNK_NOTE_REF, {}, LabelOf(kind, id), 0, 0, static_cast<int32_t>(kind));
  body() += "[^" + NoteId(kind, id) + "]";
  openersEnd_ = std::string::npos;
}

void MdConverter::Target(const std::string &id) {
  std::string anchor = "<a id=\"";
  encoding().Utf8(anchor, id, Escape::kMarkup);
  anchor += "\"></a>";
  if (body().size() == openersEnd_) {
    InsertBeforeOpeners(anchor);  // an anchor alone would leave the emphasis empty
  } else {
    body() += anchor;
  }
}

void MdConverter::Image(const ImageToken &image, const PlacedImage &placed) {
  std::string alt;
  encoding().Utf8(alt, image.alt, Escape::kNone);
  std::string &out = body();
  if (chunkEvents_)
    Report(SX_CHUNK_IMAGE, alt, placed.reference, TwipsToPixels(placed.width), TwipsToPixels(placed.height));
  if (placed.reference.empty()) {
    out += Escaped(alt, false);
  } else {
    out += "![" + Escaped(alt, false) + "](";
    encoding().Utf8(out, Destination(placed.reference), Escape::kNone);
    out += ')';
  }
  openersEnd_ = std::string::npos;
}

MdConverter::Cell *MdConverter::CurrentCell() {
  if (tables_.empty() || tables_.back().rows.empty() || tables_.back().rows.back().empty()) return nullptr;
  return &tables_.back().rows.back().back();
}

std::string MdConverter::Indent(bool outer) const {
  std::string indent = inNote_ ? "    " : "";
  size_t levels = lists_.size() - (outer && !lists_.empty() ? 1 : 0);
  if (levels > 0) indent += lists_[levels - 1].indent;
  return indent;
}

void MdConverter::WriteLines(const std::string &firstPrefix, std::string_view text,
                             const std::string &indent) {
  std::string &o = out();
  o += firstPrefix;
  for (size_t start = 0;;) {
    size_t end = text.find('\n', start);
    o.append(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end + 1 - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
    o += indent;
  }
}

void MdConverter::WriteCode(std::string_view text) {
  std::string indent = Indent();
  std::string fence = Fence(text);
  out() += indent + fence + '\n';
  WriteLines(indent, text, indent);
  out() += '\n' + indent + fence + '\n';
}

void MdConverter::EmitParagraph(const Paragraph &paragraph, bool first, bool last) {
  std::string text = body();
  std::string raw = std::move(raw_);
  raw_.clear();
  const size_t written = out().size();
  openersEnd_ = std::string::npos;
  for (Mark &mark : marks_) mark.at = kFlushed;
  if (first) text.erase(0, text.find_first_not_of(" \n"));  // leading blanks would make code
  bool heading = paragraph.level > 0 && !inNote_ && !paragraph.item;
  for (size_t at; heading && (at = text.find("  \n")) != std::string::npos;)
    text.replace(at, 3, " ");  // a heading is one line
  if (heading) std::replace(raw.begin(), raw.end(), '\n', ' ');
  if (last) {  // a line break that ends the paragraph shows nothing
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    while (!raw.empty() && raw.back() == '\n') raw.pop_back();
  }
  std::string label;
  if (first && !paragraph.label.empty()) {
    encoding().Utf8(label, paragraph.label, Escape::kNone);
    label = Escaped(label, false) + ' ';
  }
  if (Cell *cell = CurrentCell()) {
    // A pipe-table cell is one line: paragraphs apart by <br>, lists as tags.
    bool afterTag = cell->text.size() >= 4 && cell->text.compare(cell->text.size() - 4, 4, "<li>") == 0;
    if (first && !cell->text.empty() && !afterTag) cell->text += "<br>";
    cell->text += label + text;
    if (first && !cell->raw.empty()) cell->raw += ' ';
    cell->raw += raw;
    return;
  }
  bool inItem = paragraph.item && !lists_.empty();
  if (IsCodeStyle(paragraph.style) && paragraph.level == 0 && !paragraph.item) {
    if (first && !lists_.empty()) out() += '\n';
    WriteCode(raw);
    if (last) out() += '\n';
    CollectBlock(SX_CHUNK_BLOCK, raw, written, last);
    return;
  }
  std::string prefix;
  std::string indent = Indent();
  if (first) {
    if (inItem) {
      prefix = Indent(true) + lists_.back().marker;
      lists_.back().marker.clear();
      if (prefix.size() == Indent(true).size()) {  // a later paragraph of the same item
        out() += '\n';
        prefix = indent;
      }
    } else if (paragraph.level > 0 && !inNote_) {
      prefix = std::string(static_cast<size_t>(paragraph.level), '#') + ' ';
      if (!paragraph.id.empty()) {  // the heading's own id, for links to it
        prefix += "<a id=\"";
        encoding().Utf8(prefix, paragraph.id, Escape::kMarkup);
        prefix += "\"></a>";
      }
    } else if (!notePrefix_.empty()) {
      prefix = notePrefix_;
      notePrefix_.clear();
    } else {
      if (!lists_.empty()) out() += '\n';
      prefix = indent;
    }
    prefix += label;
  }
  if (last && paragraph.level > 0 && !inNote_ && !inItem && !text.empty() && text.back() == '#') {
    size_t run = text.find_last_not_of('#');
    text.insert(run == std::string::npos ? 0 : run + 1, "\\");  // not a closing sequence
  }
  WriteLines(prefix, text, indent);
  if (last) out() += inItem ? "\n" : "\n\n";
  if (first && !paragraph.label.empty()) raw = paragraph.label + ' ' + raw;
  CollectBlock(heading ? SX_CHUNK_HEADING : SX_CHUNK_BLOCK, raw, written, last);
}

void MdConverter::CollectBlock(int kind, const std::string &raw, size_t written, bool last) {
  if (!chunkEvents_) return;
  blockText_ += raw;
  blockMarkdown_.append(out(), written);
  if (!last) return;
  Report(kind, blockText_, blockMarkdown_);
  blockText_.clear();
  blockMarkdown_.clear();
}

void MdConverter::Report(int kind, std::string_view text, std::string_view value, int32_t width,
                         int32_t height, int32_t noteKind) const {
  sx_word record[SX_CHUNK_EVENT_WORDS] = {};
  record[SX_CHUNK_KIND] = static_cast<sx_word>(kind);
  record[SX_CHUNK_TEXT] = reinterpret_cast<sx_word>(text.data());
  record[SX_CHUNK_TEXT_LENGTH] = text.size();
  record[SX_CHUNK_VALUE] = reinterpret_cast<sx_word>(value.data());
  record[SX_CHUNK_VALUE_LENGTH] = value.size();
  record[SX_CHUNK_WIDTH] = static_cast<sx_word>(width);
  record[SX_CHUNK_HEIGHT] = static_cast<sx_word>(height);
  record[SX_CHUNK_NOTE_KIND] = static_cast<sx_word>(noteKind);
  requests().ChunkEvent(record);
}

void MdConverter::OpenList(const List &list) {
  if (Cell *cell = CurrentCell()) {
    cell->text += list.kind == LIST_ORDERED ? "<ol>" : "<ul>";
    return;
  }
  if (InTable()) return;
  if (!lists_.empty() && list.kind == LIST_ORDERED && list.start != 1)
    out() += '\n';  // or it would not interrupt

  ListLevel level;
  level.ordered = list.kind == LIST_ORDERED;
  level.next = list.start;
  lists_.push_back(std::move(level));
}

void MdConverter::CloseList(const List &list) {
  if (Cell *cell = CurrentCell()) {
    cell->text += list.kind == LIST_ORDERED ? "</ol>" : "</ul>";
    return;
  }
  if (InTable() || lists_.empty()) return;
  lists_.pop_back();
  if (lists_.empty()) out() += '\n';
}

void MdConverter::OpenItem(const ListItem &) {
  if (Cell *cell = CurrentCell()) {
    cell->text += "<li>";
    return;
  }
  if (InTable() || lists_.empty()) return;
  ListLevel &level = lists_.back();
  level.marker = level.ordered ? std::to_string(std::clamp(level.next++, 0, 999999999)) + ". " : "- ";
  level.indent = (lists_.size() > 1 ? lists_[lists_.size() - 2].indent : std::string()) +
                 std::string(level.marker.size(), ' ');
}

void MdConverter::CloseItem() {
  if (Cell *cell = CurrentCell()) cell->text += "</li>";
}

void MdConverter::Break(uint8_t kind) {
  if (InTable() || kind != BREAK_RULE) return;
  if (!lists_.empty()) out() += '\n';
  out() += Indent() + "* * *\n\n";
}

void MdConverter::Ruby(RubyPart part) {
  body() += part == RubyPart::kBase ? "<ruby>" : part == RubyPart::kText ? "<rt>" : "</rt></ruby>";
  openersEnd_ = std::string::npos;
}

void MdConverter::CommentBy(std::string_view author, std::string_view date) {
  std::string by;
  encoding().Utf8(by, author, Escape::kNone);
  if (!author.empty() && !date.empty()) by += ", ";
  encoding().Utf8(by, date, Escape::kNone);
  body() += "*" + Escaped(by, false) + "* ";
  openersEnd_ = std::string::npos;
}

void MdConverter::OpenTable(const TableStart &) {
  tables_.emplace_back();
  openersEnd_ = std::string::npos;
}

void MdConverter::OpenRow(bool) {
  if (!tables_.empty()) tables_.back().rows.emplace_back();
}

void MdConverter::CloseRow() {}

void MdConverter::OpenCell(const CellStart &cell) {
  if (tables_.empty() || tables_.back().rows.empty()) return;
  tables_.back().rows.back().push_back(Cell{std::string(), std::string(), cell.span});
}

// A pipe table has no row spans: the cell spanned into stays empty.
void MdConverter::CoveredCell(uint32_t span) { OpenCell({span, 1, false, false}); }

void MdConverter::CloseCell() {}

// A table as pipe-table lines. Its first row is the header row, which a
// pipe table must have; spanned columns are empty cells.
std::vector<std::string> MdConverter::PipeRows(const Table &table) {
  size_t columns = 1;
  for (const Row &row : table.rows) {
    size_t used = 0;
    for (const Cell &cell : row) used += cell.span;
    columns = std::max(columns, used);
  }
  columns = std::min<size_t>(columns, 1000);
  std::vector<std::string> lines;
  for (const Row &row : table.rows) {
    std::string line = "|";
    size_t column = 0;
    for (const Cell &cell : row) {
      for (uint32_t part = 0; part < cell.span && column < columns; ++part, ++column)
        line += " " + (part == 0 ? cell.text : std::string()) + " |";
    }
    for (; column < columns; ++column) line += "  |";
    lines.push_back(std::move(line));
    if (lines.size() == 1) {
      std::string rule = "|";
      for (size_t c = 0; c < columns; ++c) rule += " --- |";
      lines.push_back(std::move(rule));
    }
  }
  return lines;
}

// A table nested in a cell, as inline HTML that fits the cell's line.
std::string MdConverter::HtmlTable(const Table &table) {
  std::string html = "<table>";
  for (const Row &row : table.rows) {
    html += "<tr>";
    for (const Cell &cell : row) {
      html += cell.span > 1 ? "<td colspan=\"" + std::to_string(cell.span) + "\">" : std::string("<td>");
      html += cell.text + "</td>";
    }
    html += "</tr>";
  }
  return html + "</table>";
}

void MdConverter::CloseTable() {
  if (tables_.empty()) return;
  Table table = std::move(tables_.back());
  tables_.pop_back();
  if (Cell *cell = CurrentCell()) {
    cell->text += HtmlTable(table);
    for (const Row &row : table.rows)
      for (const Cell &inner : row) cell->raw += (cell->raw.empty() ? "" : " ") + inner.raw;
    return;
  }
  if (table.rows.empty()) return;
  const size_t written = out().size();
  std::string indent = Indent();
  for (const std::string &line : PipeRows(table)) out() += indent + line + '\n';
  out() += '\n';
  if (chunkEvents_) {
    std::string text;
    for (const Row &row : table.rows) {
      for (size_t c = 0; c < row.size(); ++c) text += (c ? " | " : "") + row[c].raw;
      text += '\n';
    }
    if (!text.empty()) text.pop_back();
    Report(SX_CHUNK_TABLE, text, std::string_view(out()).substr(written));
  }
}

void MdConverter::OpenNote(const Note &note) {
  inNote_ = true;
  notePrefix_ = note.id && !note.continued ? "[^" + NoteId(note.kind, *note.id) + "]: " : "";
  // The reader numbers footnotes itself; a label that is no number (a
  // roman numeral, a custom mark) is written out, as HTML does.
  const bool numbered = note.kind == NoteKind::kFootnote || note.kind == NoteKind::kEndnote;
  if (numbered && note.id && !note.continued) {
    const std::string &label = LabelOf(note.kind, *note.id);
    if (label.find_first_not_of("0123456789") != std::string::npos) {
      std::string shown;
      encoding().Utf8(shown, label, Escape::kNone);
      notePrefix_ += Escaped(shown, false) + ' ';
    }
  }
  if (chunkEvents_ && note.id && !note.continued)
    Report(SX_CHUNK_NOTE, {}, LabelOf(note.kind, *note.id), 0, 0, static_cast<int32_t>(note.kind));
}

void MdConverter::LinkEnded(const Link &link, std::string_view text) {
  if (!chunkEvents_) return;
  std::string href = link.address.kind == Address::Kind::kInternal ? link.InternalHref() : link.address.href;
  Report(SX_CHUNK_LINK, text, href);
}

void MdConverter::CloseNote(const Note &) {
  inNote_ = false;
  notePrefix_.clear();
}

}  // namespace sectex::conv
