/*
 * Searches raw markup for a heading at a link target without building a tree. HeadingLevelAt finds
 * the tag to start from, by id or at the body, and HeadingFrom then steps from tag to tag until it
 * meets a heading, some text or an element that is no wrapper.
 */
#include "readers/epub/heading_probe.h"

#include <cctype>
#include <string>

namespace epub {
namespace {

// How many tags after the starting one are looked at: a heading behind seven wrappers is still
// found, one behind eight is not.
constexpr int kMaxSteps = 8;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The lower-case tag name of the start tag at html[at] ('<').
std::string TagName(std::string_view html, size_t at) {
  std::string name;
  for (size_t i = at + 1; i < html.size() && name.size() < 16; ++i) {
    const char c = html[i];
    if (!std::isalnum(static_cast<unsigned char>(c))) break;
    name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return name;
}

int LevelOf(const std::string &name) {
  // "hr" also has two letters, so the second one must be a digit from 1 to 6.
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return name[1] - '0';
  return 0;
}

bool IsWrapper(const std::string &name) {
  return name == "div" || name == "section" || name == "article" || name == "header" || name == "hgroup" ||
         name == "main" || name == "a" || name == "span" || name == "body";
}

// After the tag that starts at at: the first heading reached through
// wrappers and white space only.
int HeadingFrom(std::string_view html, size_t at) {
  for (int step = 0; step < kMaxSteps; ++step) {
    const size_t end = html.find('>', at);
    if (end == std::string_view::npos) return 0;
    size_t next = end + 1;
    // White space and comments may alternate, so both are skipped until neither follows.
    for (;;) {
      while (next < html.size() && IsSpace(html[next])) ++next;
      // next is at most html.size(), where compare sees an empty string and differs; beyond it
      // compare would throw.
      if (html.compare(next, 4, "<!--") != 0) break;
      const size_t close = html.find("-->", next);
      if (close == std::string_view::npos) return 0;
      next = close + 3;
    }
    // Text before a heading means the target is not the heading itself: `<div id="c1">Part<h2>`
    // gives 0, while `<div id="c1"><span><h2>` gives 2.
    if (next >= html.size() || html[next] != '<') return 0;
    const std::string name = TagName(html, next);
    if (const int level = LevelOf(name)) return level;
    if (!IsWrapper(name)) return 0;
    at = next;
  }
  return 0;
}

// The start of the tag holding the attribute id="fragment" (either quote).
size_t TagWithId(std::string_view html, std::string_view fragment) {
  // The whole text is searched for the double-quoted form first, then for the single-quoted one.
  for (const char quote : {'"', '\''}) {
    const std::string needle = std::string("id=") + quote + std::string(fragment) + quote;
    size_t hit = html.find(needle);
    while (hit != std::string_view::npos) {
      // "id=" itself, not the end of "data-id=" or "xml:id=".
      if (hit > 0 && IsSpace(html[hit - 1])) {
        // The tag that holds the attribute begins at the nearest "<" before it.
        const size_t open = html.rfind('<', hit);
        if (open != std::string_view::npos) return open;
      }
      hit = html.find(needle, hit + 1);
    }
  }
  return std::string_view::npos;
}

}  // namespace

int HeadingLevelAt(std::string_view html, std::string_view fragment) {
  if (fragment.empty()) {
    size_t body = html.find("<body");
    if (body == std::string_view::npos) return 0;
    return HeadingFrom(html, body);
  }
  const size_t tag = TagWithId(html, fragment);
  if (tag == std::string_view::npos) return 0;
  // The target may be the heading itself; otherwise the search goes on behind its tag.
  if (const int level = LevelOf(TagName(html, tag))) return level;
  return HeadingFrom(html, tag);
}

}  // namespace epub
