/*
 * Finds id and href attributes by plain substring search over the raw bytes, with no parser and no
 * notion of tags. ScanPage keeps the next place of each name, takes the nearer one, and lets
 * ValueAfter confirm that a quoted value follows. A confirmed value goes through Decoded into the
 * list for its name, and the search resumes behind the closing quote.
 */
#include "readers/epub/page_scan.h"

#include <algorithm>

#include "readers/common/limits.h"

namespace epub {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// One pass from left to right, and its output is not read again: "&amp;lt;" gives "&lt;", not "<".
// A reference that is not in the table is copied as it stands.
std::string Decoded(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  constexpr std::pair<std::string_view, char> kReferences[] = {
      {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
  for (size_t i = 0; i < value.size(); ++i) {
    bool replaced = false;
    if (value[i] == '&') {
      for (const auto &[reference, c] : kReferences) {
        if (value.compare(i, reference.size(), reference) == 0) {
          out.push_back(c);
          i += reference.size() - 1;
          replaced = true;
          break;
        }
      }
    }
    if (!replaced) out.push_back(value[i]);
  }
  return out;
}

// The value of the attribute whose name ends at nameEnd, and where it ends.
bool ValueAfter(std::string_view html, size_t nameEnd, std::string_view &value, size_t &end) {
  size_t at = nameEnd;
  while (at < html.size() && IsSpace(html[at])) ++at;
  if (at >= html.size() || html[at] != '=') return false;
  ++at;
  while (at < html.size() && IsSpace(html[at])) ++at;
  if (at >= html.size() || (html[at] != '"' && html[at] != '\'')) return false;
  const size_t close = html.find(html[at], at + 1);
  if (close == std::string_view::npos) return false;
  value = html.substr(at + 1, close - at - 1);
  end = close + 1;
  return true;
}

}  // namespace

PageScan ScanPage(std::string_view html) {
  PageScan scan;
  size_t at = 0;
  size_t idHit = html.find("id"), hrefHit = html.find("href");
  for (;;) {
    // Each name's next place is searched again only once the scan passed it.
    if (idHit < at) idHit = html.find("id", at);
    if (hrefHit < at) hrefHit = html.find("href", at);
    // npos is the largest size_t, so a name with no place left loses this comparison and is not
    // searched again.
    const size_t hit = std::min(idHit, hrefHit);
    if (hit == std::string_view::npos) break;
    const bool isHref = hit == hrefHit;
    const size_t nameEnd = hit + (isHref ? 4 : 2);
    at = nameEnd;
    // A whole attribute name: "id" and "href", not "xml:id", "data-id", "hreflang".
    if (hit == 0 || !IsSpace(html[hit - 1])) continue;
    std::string_view value;
    size_t end = 0;
    // On failure the scan goes on right behind the name, since ValueAfter sets end only when it
    // succeeds.
    if (!ValueAfter(html, nameEnd, value, end)) continue;
    at = end;
    if (value.empty() || value.size() > kit::kMaxNameBytes) continue;
    (isHref ? scan.hrefs : scan.ids).push_back(Decoded(value));
  }
  return scan;
}

}  // namespace epub
