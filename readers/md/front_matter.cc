// Front matter read as "key: value" (YAML) or "key = value" (TOML) lines of
// the first level; nested keys, lists and tables are skipped.
#include "readers/md/front_matter.h"

#include <optional>

namespace md {
namespace {

struct Line {
  std::string_view text;  // without its line end
  size_t next;            // where the next line starts
};

Line LineAt(std::string_view text, size_t at) {
  const size_t end = text.find('\n', at);
  const size_t stop = end == std::string_view::npos ? text.size() : end;
  std::string_view line = text.substr(at, stop - at);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return {line, end == std::string_view::npos ? text.size() : end + 1};
}

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool IsFence(std::string_view line, std::string_view fence) {
  return Trim(line) == fence && line.substr(0, 3) == fence;
}

// A quoted value loses its quotes; a plain YAML value its trailing comment.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  const size_t comment = value.find(" #");
  return Trim(value.substr(0, comment));
}

// The property a first-level key names, or null.
const char *PropertyOf(std::string_view key) {
  if (key == "title") return "title";
  if (key == "author") return "author";
  if (key == "date") return "created";
  if (key == "lang" || key == "language") return "language";
  return nullptr;
}

// Reads one line; whether it is a first-level "key: value" entry.
bool ReadEntry(std::string_view line, char separator, kit::DocumentProperties &properties) {
  if (line.empty() || line.front() == ' ' || line.front() == '\t' || line.front() == '#') return false;
  const size_t at = line.find(separator);
  if (at == std::string_view::npos || at == 0) return false;
  const std::string_view key = Trim(line.substr(0, at));
  if (key.find_first_of(" \t") != std::string_view::npos) return false;
  const char *property = PropertyOf(key);
  const std::string_view value = Unquote(Trim(line.substr(at + 1)));
  if (property && !value.empty() && !properties.count(property))
    kit::AppendProperty(properties, property, value);
  return true;
}

}  // namespace

size_t ReadFrontMatter(std::string_view text, kit::DocumentProperties &properties) {
  const Line first = LineAt(text, 0);
  std::string_view fence;
  char separator = ':';
  if (IsFence(first.text, "---")) {
    fence = "---";
  } else if (IsFence(first.text, "+++")) {
    fence = "+++";
    separator = '=';
  } else {
    return 0;
  }
  kit::DocumentProperties found;
  bool sawEntry = false;
  bool firstLevel = true;  // "---", a line, "---" without entries is a rule and a heading
  for (size_t at = first.next; at < text.size();) {
    const Line line = LineAt(text, at);
    // YAML may also end its block with "...".
    if (IsFence(line.text, fence) || (separator == ':' && IsFence(line.text, "..."))) {
      if (!sawEntry && firstLevel) return 0;
      for (auto &[name, value] : found) properties.emplace(name, value);
      return line.next;
    }
    // A TOML table header ends the first level.
    if (separator == '=' && !line.text.empty() && line.text.front() == '[') firstLevel = false;
    if (firstLevel) sawEntry = ReadEntry(line.text, separator, found) || sawEntry;
    at = line.next;
  }
  return 0;  // no closing fence: a rule and ordinary text
}

}  // namespace md
