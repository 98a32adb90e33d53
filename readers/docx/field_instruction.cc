// Reading field instructions.
#include "readers/docx/field_instruction.h"

#include <cctype>
#include <vector>

namespace docx {
namespace {

// The words of an instruction; quoted arguments are one word without quotes.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i >= text.size()) break;
    std::string word;
    if (text[i] == '"') {
      ++i;
      while (i < text.size() && text[i] != '"') {
        // Inside quotes a backslash escapes a quote or another backslash; before other characters
        // it is kept as text.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
        word.push_back(text[i++]);
      }
      // Steps over the closing quote. If the quote was never closed, i passes the end and the
      // outer loop stops.
      ++i;
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) word.push_back(text[i++]);
    }
    // An empty pair of quotes still yields a word, so code that reads a word's first character
    // must check for empty first.
    words.push_back(std::move(word));
  }
  return words;
}

std::string Upper(std::string text) {
  for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

FieldInstruction ParseFieldInstruction(std::string_view instruction) {
  FieldInstruction field;
  const std::vector<std::string> words = Words(instruction);
  if (words.empty()) return field;
  // Keywords match in any case, while the switches below are compared exactly.
  const std::string keyword = Upper(words[0]);
  if (keyword == "DATE" || keyword == "TIME" || keyword == "CREATEDATE" || keyword == "SAVEDATE" ||
      keyword == "PRINTDATE") {
    field.kind = FieldInstruction::Kind::kDate;
    if (keyword == "CREATEDATE") field.property = "created";
    if (keyword == "SAVEDATE") field.property = "modified";
    if (keyword == "PRINTDATE") field.property = "lastPrinted";
    if (!field.property.empty()) field.kind = FieldInstruction::Kind::kDocumentDate;
    // Stops one word early because the switch needs a picture after it; a trailing \@ is ignored.
    // If there are several, the last one wins.
    for (size_t i = 1; i + 1 < words.size(); ++i) {
      if (words[i] == "\\@") {
        field.dateFormat = DateFormatIndex(words[i + 1]);
        field.picture = words[i + 1];
      }
    }
  } else if (keyword == "HYPERLINK") {
    std::string address, bookmark;
    for (size_t i = 1; i < words.size(); ++i) {
      if (words[i] == "\\l" && i + 1 < words.size()) {
        bookmark = words[++i];
      } else if (words[i].size() == 2 && words[i][0] == '\\' && i + 1 < words.size() &&
                 (words[i][1] == 'o' || words[i][1] == 't')) {
        // Skips the switch's argument, which would otherwise be taken for the address.
        ++i;  // tooltip or target frame
      } else if (words[i].empty() || words[i][0] != '\\') {
        // The first word that is not a switch is the address, and later ones are ignored.
        if (address.empty()) address = words[i];
      }
    }
    field.target = address;
    // An address "a.html" with the bookmark "top" gives "a.html#top"; a bookmark alone gives
    // "#top", a place in the same document. With neither, the kind stays kOther.
    if (!bookmark.empty()) field.target.append("#").append(bookmark);
    if (!field.target.empty()) field.kind = FieldInstruction::Kind::kHyperlink;
  }
  return field;
}

}  // namespace docx
