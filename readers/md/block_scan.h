// One pass over the lines of a document before it is parsed: the footnote
// definitions, which the parser does not know (they become the notes'
// sub-streams and are blanked in the body), and the languages of fenced
// code blocks (each a paragraph style, sent before the stream starts).
#ifndef SECTEX_MD_BLOCK_SCAN_H
#define SECTEX_MD_BLOCK_SCAN_H

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace md {

struct Footnote {
  std::string label;  // as the definition writes it
  std::string text;   // its Markdown, the continuation lines' indent removed
};

struct BlockScan {
  std::vector<Footnote> footnotes;         // in the order of their definitions; the id is the index + 1
  std::map<std::string, int> footnoteIds;  // a label folded to lower case: its id
  std::vector<std::string> codeLanguages;  // distinct, in order of appearance, at most kMaxCodeLanguages
};

constexpr size_t kMaxCodeLanguages = 32;
constexpr size_t kMaxFootnoteLabel = 256;

// The label as references and definitions are matched: ASCII lower case.
std::string FoldLabel(std::string_view label);
// The code language of a fence's info string: its first word, when it is a
// plain name, else "".
std::string CodeLanguage(std::string_view info);

// Scans body (the document after its front matter), blanking the lines of
// footnote definitions with spaces so that the parser sees empty lines.
BlockScan ScanBlocks(std::string &body, size_t from);

}  // namespace md

#endif
