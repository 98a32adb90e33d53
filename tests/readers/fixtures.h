// The styles, fonts and lists that the reader tests' documents share, and a
// helper that reads such a document's main stream into a dump.
#ifndef SECTEX_TESTS_READERS_FIXTURES_H
#define SECTEX_TESTS_READERS_FIXTURES_H

#include <string>
#include <vector>

#include "tests/readers/docx_builder.h"
#include "tests/readers/reader_harness.h"

namespace docx_test {

// Paragraph styles in order: 1 Normal (default), 2 "heading 1", 3 "Title",
// 4 "Quote" (based on Normal, italic); character style Strong (bold).
// Fonts: 1 Calibri (document default, 11 pt), 2 Arial. Lists: numId 1
// decimal "%1." over lowerLetter "%1.%2)", numId 2 bullets, numId 3 upper
// roman, numId 4 the decimal list again restarting at 5.
PartMap StandardParts(const std::string &body, const std::string &documentRels = "",
                      const PartMap &extra = {});

// The relationships that StandardParts adds to a document's own.
extern const char kStandardRels[];

struct Translation {
  int32_t begin = 0;
  StreamResult stream;
  std::string dump;
};

// Writes parts to a file and reads its main stream; the dump skips the
// given kinds of line.
Translation Translate(const PartMap &parts,
                      const std::vector<std::string> &skip = {"charset", "font", "pformat"},
                      const SxReaderSettings &settings = Settings(1, SX_TRACK_ACCEPT));

}  // namespace docx_test

#endif
