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
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
        word.push_back(text[i++]);
      }
      ++i;
    } else {
      while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i]))) word.push_back(text[i++]);
    }
    words.push_back(std::move(word));
  }
  return words;
}

std::string Upper(std::string text) {
  for (char &c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// What a date picture shows, for finding the closest of the ten pictures.
struct DateShape {
  bool weekday = false;
  int month = 0;  // 0 none, 1 number, 3 abbreviated name, 4 full name
  bool day = false;
  bool dayFirst = false;
  int year = 0;  // 0 none, 2 or 4 digits
};

DateShape ShapeOf(std::string_view picture) {
  DateShape shape;
  bool monthSeen = false;
  for (size_t i = 0; i < picture.size();) {
    const char c = picture[i];
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    if (c == '\'') {  // quoted literal text
      const size_t close = picture.find('\'', i + 1);
      i = close == std::string_view::npos ? picture.size() : close + 1;
      continue;
    }
    if (c == 'd' || c == 'D') {
      if (run >= 3) {
        shape.weekday = true;
      } else {
        shape.day = true;
        if (!monthSeen) shape.dayFirst = true;
      }
    } else if (c == 'M') {
      shape.month = run >= 4 ? 4 : run == 3 ? 3 : 1;
      monthSeen = true;
    } else if (c == 'y' || c == 'Y') {
      shape.year = run >= 3 ? 4 : 2;
    }
    i += run;
  }
  return shape;
}

int Distance(const DateShape &a, const DateShape &b) {
  int distance = 0;
  if (a.weekday != b.weekday) distance += 2;
  if (a.month != b.month) {
    // A number against a name weighs more than an abbreviation against a full name.
    distance += (a.month == 0 || b.month == 0) ? 3 : (a.month == 1 || b.month == 1) ? 2 : 1;
  }
  if (a.day != b.day) distance += 3;
  if (a.day && b.day && a.dayFirst != b.dayFirst) distance += 1;
  if (a.year != b.year) distance += (a.year == 0 || b.year == 0) ? 3 : 1;
  return distance;
}

}  // namespace

uint8_t DateFormatIndex(std::string_view picture) {
  static const char *const kPictures[] = {
      "d MMMM, yyyy", "d-MMM-yy",           "dd-MM-yy",           "MMM-yy", "MMMM d, yyyy", "MMMM, yyyy",
      "MMM d, yyyy",  "dddd, MMMM d, yyyy", "dddd, d MMMM, yyyy", "M/d/yy"};
  const DateShape wanted = ShapeOf(picture);
  if (wanted.month == 0 && !wanted.day && wanted.year == 0) return kDefaultDateFormat;
  int best = kDefaultDateFormat;
  int bestDistance = Distance(wanted, ShapeOf(kPictures[kDefaultDateFormat]));
  for (int i = 0; i < kDefaultDateFormat; ++i) {
    const int distance = Distance(wanted, ShapeOf(kPictures[i]));
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return static_cast<uint8_t>(best);
}

FieldInstruction ParseFieldInstruction(std::string_view instruction) {
  FieldInstruction field;
  const std::vector<std::string> words = Words(instruction);
  if (words.empty()) return field;
  const std::string keyword = Upper(words[0]);
  if (keyword == "DATE" || keyword == "TIME" || keyword == "CREATEDATE" || keyword == "SAVEDATE" ||
      keyword == "PRINTDATE") {
    field.kind = FieldInstruction::Kind::kDate;
    if (keyword == "CREATEDATE") field.property = "created";
    if (keyword == "SAVEDATE") field.property = "modified";
    if (keyword == "PRINTDATE") field.property = "lastPrinted";
    if (!field.property.empty()) field.kind = FieldInstruction::Kind::kDocumentDate;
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
        ++i;  // tooltip or target frame
      } else if (words[i].empty() || words[i][0] != '\\') {
        if (address.empty()) address = words[i];
      }
    }
    field.target = address;
    if (!bookmark.empty()) field.target.append("#").append(bookmark);
    if (!field.target.empty()) field.kind = FieldInstruction::Kind::kHyperlink;
  }
  return field;
}

}  // namespace docx
