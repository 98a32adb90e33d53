// The line scan before parsing: which lines are footnote definitions (and
// are blanked for the parser), what their notes hold, and the languages of
// fenced code.
#include "readers/md/block_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace md_test {
namespace {

// Runs ScanBlocks over short Markdown texts and checks what it returns, the footnotes and the
// fence languages, together with what it leaves in the string for the parser. The test walks the
// table, scans a copy of each row's text and compares all three results. Both lists are compared
// in order, so a row must state its entries in the order the scan yields them.
struct Case {
  const char *what;
  const char *markdown;
  // The label keeps the spelling of its first definition: after [^A], a line [^a] is the same
  // label and adds no entry. Continuation lines lose their four-space indent, and CRLF becomes a
  // plain line feed.
  std::vector<std::pair<std::string, std::string>> notes;  // label, text
  // Blanking keeps lengths and line ends: "[^x]: note" becomes ten spaces, so later text stays at
  // its offset.
  const char *body;                                        // what the parser sees
  // The first word after the fence marks: "~~~ c++ {.x}" gives "c++", a bare fence nothing.
  std::vector<std::string> languages;
};

TEST(MdBlockScan, DefinitionsFencesAndLanguages) {
  const Case cases[] = {
      {"one line", "a\n\n[^x]: note\n", {{"x", "note\n"}}, "a\n\n          \n", {}},
      {"continued by indent and lazily",
       "[^x]: one\nlazy\n\n    two\nlazy too\n\nafter\n",
       {{"x", "one\nlazy\n\ntwo\nlazy too\n\n"}},
       "         \n    \n\n       \n        \n\nafter\n",
       {}},
      {"ended by a block start", "[^x]: one\n# H\n", {{"x", "one\n"}}, "         \n# H\n", {}},
      {"a fence inside a note keeps its lines",
       "[^x]: a\n    ```\n    [^y]: no\n    ```\n",
       {{"x", "a\n```\n[^y]: no\n```\n"}},
       "       \n       \n            \n       \n",
       {}},
      {"not in code",
       "```py\n[^x]: code\n```\n~~~ c++ {.x}\n~~~\n",
       {},
       "```py\n[^x]: code\n```\n~~~ c++ {.x}\n~~~\n",
       {"py", "c++"}},
      {"not in a quote, not indented four", "> [^x]: q\n    [^y]: i\n", {}, "> [^x]: q\n    [^y]: i\n", {}},
      {"a second definition is dropped",
       "[^A]: first\n[^a]: second\n",
       {{"A", "first\n"}},
       "           \n            \n",
       {}},
      {"labels without blanks or brackets",
       "[^a b]: x\n[^]: y\n[^c]d\n",
       {},
       "[^a b]: x\n[^]: y\n[^c]d\n",
       {}},
      {"crlf", "[^x]: n\r\nt\r\n", {{"x", "n\nt\n"}}, "       \r\n \r\n", {}},
      {"a blank line inside a fence", "```\n\n[^x]: c\n```\n", {}, "```\n\n[^x]: c\n```\n", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The scan overwrites its argument, so it gets a copy.
    std::string body = c.markdown;
    const md::BlockScan scan = md::ScanBlocks(body, 0);
    std::vector<std::pair<std::string, std::string>> notes;
    for (const md::Footnote &note : scan.footnotes) notes.emplace_back(note.label, note.text);
    EXPECT_EQ(notes, c.notes);
    EXPECT_EQ(body, c.body);
    EXPECT_EQ(scan.codeLanguages, c.languages);
  }
}

}  // namespace
}  // namespace md_test
