// Line rules for what the parser leaves to us: fenced code (whose lines are
// never definitions), footnote definitions at the top level ("[^label]: "
// indented at most three blanks) and their continuation lines (indented
// four blanks, or lazy paragraph lines).
#include "readers/md/block_scan.h"

#include <algorithm>

namespace md {
namespace {

struct Line {
  size_t start;
  size_t end;   // before the line end
  size_t next;  // the next line's start
};

Line LineAt(const std::string &text, size_t at) {
  size_t newline = text.find('\n', at);
  const size_t next = newline == std::string::npos ? text.size() : newline + 1;
  size_t end = newline == std::string::npos ? text.size() : newline;
  if (end > at && text[end - 1] == '\r') --end;
  return {at, end, next};
}

size_t Indent(std::string_view line) {
  size_t width = 0;
  for (char c : line) {
    if (c == ' ') {
      ++width;
    } else if (c == '\t') {
      width += 4 - width % 4;
    } else {
      break;
    }
  }
  return width;
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// The fence that opens or closes code: its character and length, 0 if none.
struct Fence {
  char mark = 0;
  size_t length = 0;
  std::string_view info;
};

Fence FenceOf(std::string_view line) {
  if (IsBlank(line) || Indent(line) > 3) return {};
  line.remove_prefix(line.find_first_not_of(" \t"));
  const char mark = line.front();
  if (mark != '`' && mark != '~') return {};
  const size_t length = std::min(line.find_first_not_of(mark), line.size());
  if (length < 3) return {};
  std::string_view info = line.substr(length);
  if (mark == '`' && info.find('`') != std::string_view::npos) return {};
  return {mark, length, info};
}

// "[^label]: text" at the top level: the label and where the text starts.
bool DefinitionOf(std::string_view line, std::string_view &label, size_t &textStart) {
  const size_t indent = line.find_first_not_of(' ');
  if (indent == std::string_view::npos || indent > 3 || line.compare(indent, 2, "[^") != 0) return false;
  const size_t close = line.find(']', indent + 2);
  if (close == std::string_view::npos || close + 1 >= line.size() || line[close + 1] != ':') return false;
  label = line.substr(indent + 2, close - indent - 2);
  if (label.empty() || label.size() > kMaxFootnoteLabel ||
      label.find_first_of(" \t[^") != std::string_view::npos)
    return false;
  textStart = close + 2;
  if (textStart < line.size() && (line[textStart] == ' ' || line[textStart] == '\t')) ++textStart;
  return true;
}

// A line that starts a block of its own, so it cannot continue a
// definition's paragraph lazily.
bool StartsBlock(std::string_view line) {
  const std::string_view rest = line.substr(std::min(line.find_first_not_of(' '), line.size()));
  if (rest.empty()) return true;
  const char c = rest.front();
  if (c == '#' || c == '>' || c == '|' || FenceOf(line).mark) return true;
  if ((c == '-' || c == '*' || c == '+') && (rest.size() == 1 || rest[1] == ' ')) return true;
  std::string_view label;
  size_t start = 0;
  return DefinitionOf(line, label, start);
}

void Blank(std::string &text, const Line &line) {
  text.replace(line.start, line.end - line.start, line.end - line.start, ' ');
}

}  // namespace

std::string FoldLabel(std::string_view label) {
  std::string folded(label);
  for (char &c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

std::string CodeLanguage(std::string_view info) {
  const size_t start = info.find_first_not_of(" \t");
  if (start == std::string_view::npos) return {};
  info.remove_prefix(start);
  info = info.substr(0, info.find_first_of(" \t{,"));
  if (info.size() > 32) return {};
  for (char c : info) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '+' || c == '#' || c == '-' || c == '_' || c == '.';
    if (!plain) return {};
  }
  return std::string(info);
}

BlockScan ScanBlocks(std::string &body, size_t from) {
  BlockScan scan;
  Fence open;
  Footnote discarded;
  Footnote *current = nullptr;  // the definition whose continuation lines may follow (never moved:
                                // a definition is added only while current is null)
  bool afterBlank = false;
  for (size_t at = from; at < body.size();) {
    const Line line = LineAt(body, at);
    at = line.next;
    const std::string_view text(body.data() + line.start, line.end - line.start);
    if (open.mark) {
      const Fence close = FenceOf(text);
      if (close.mark == open.mark && close.length >= open.length && IsBlank(close.info)) open = {};
      if (current) {
        current->text.append(text.substr(std::min<size_t>(Indent(text), 4))).append("\n");
        Blank(body, line);
      }
      continue;
    }
    if (current) {
      const bool blank = IsBlank(text);
      const bool continues = blank || Indent(text) >= 4 || (!afterBlank && !StartsBlock(text));
      if (continues) {
        // A fence inside the definition keeps its lines with it.
        const std::string_view own = text.substr(std::min<size_t>(Indent(text), 4));
        if (!blank) open = FenceOf(own);
        current->text.append(blank ? std::string_view() : own).append("\n");
        afterBlank = blank;
        Blank(body, line);
        continue;
      }
      current = nullptr;
    }
    // Most lines start neither a definition nor a fence.
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos || first > 3 ||
        (text[first] != '[' && text[first] != '`' && text[first] != '~'))
      continue;
    std::string_view label;
    size_t textStart = 0;
    if (DefinitionOf(text, label, textStart)) {
      std::string folded = FoldLabel(label);
      // A second definition of a label is dropped with its lines.
      const bool first = !scan.footnoteIds.count(folded);
      Footnote &note = first ? scan.footnotes.emplace_back() : discarded;
      note = {std::string(label), std::string(text.substr(textStart)) + "\n"};
      if (first) scan.footnoteIds.emplace(std::move(folded), static_cast<int>(scan.footnotes.size()));
      current = &note;
      afterBlank = false;
      Blank(body, line);
      continue;
    }
    open = FenceOf(text);
    if (open.mark) {
      std::string language = CodeLanguage(open.info);
      if (!language.empty() && scan.codeLanguages.size() < kMaxCodeLanguages &&
          std::find(scan.codeLanguages.begin(), scan.codeLanguages.end(), language) ==
              scan.codeLanguages.end())
        scan.codeLanguages.push_back(std::move(language));
    }
  }
  return scan;
}

}  // namespace md
