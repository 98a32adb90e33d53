/*
 * Turns the references written in a book's files into package paths. An href is trimmed, sorted
 * out as remote if it has a scheme, split from its fragment and query, percent-decoded and then
 * joined to the folder of its file segment by segment. Whether a file exists at the result is left
 * to the caller.
 */
#include "readers/epub/book_paths.h"

#include <cctype>
#include <vector>

namespace epub {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "scheme:" before any '/', '?' or '#' makes an absolute URL.
bool HasScheme(std::string_view href) {
  // A colon at the very start gives no scheme, and "a/b:c" has none either, since the slash comes
  // first.
  for (size_t i = 0; i < href.size(); ++i) {
    const char c = href[i];
    if (c == ':') return i > 0;
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Each escape is decoded once: "%41" gives 4 * 16 + 1 = 65, "A", while "%2541" gives "%41" and
    // stops there.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view FolderOf(std::string_view path) {
  // "OPS/text/ch1.xhtml" gives "OPS/text/".
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

BookLink ResolveHref(std::string_view folder, std::string_view href, std::string_view same) {
  BookLink link;
  href = Trimmed(href);
  if (HasScheme(href)) {
    link.kind = BookLink::Kind::kRemote;
    return link;
  }
  // Fragment and query are cut off before decoding, so that an encoded "%23" or "%3F" stays part
  // of the file name.
  const size_t hash = href.find('#');
  if (hash != std::string_view::npos) {
    link.fragment = PercentDecoded(href.substr(hash + 1));
    href = href.substr(0, hash);
  }
  href = href.substr(0, href.find('?'));
  if (href.empty()) {
    link.path = std::string(same);
    return link;
  }
  // "//host/..." and "/file" leave the package; a backslash is no separator
  // in a URL, but some readers take it for one.
  const std::string decoded = PercentDecoded(href);
  // The checks and the split below see decoded text, so "%2e%2e" and "%2F" count as ".." and "/".
  if (decoded.front() == '/' || decoded.find('\\') != std::string::npos) {
    link.kind = BookLink::Kind::kEscapes;
    return link;
  }
  // The segments are views into folder and decoded, which both outlive them.
  std::vector<std::string_view> segments;
  std::string_view base = folder;
  while (!base.empty()) {
    const size_t slash = base.find('/');
    const std::string_view segment = base.substr(0, slash);
    if (!segment.empty()) segments.push_back(segment);
    if (slash == std::string_view::npos) break;
    base.remove_prefix(slash + 1);
  }
  // From "OPS/text/", "../img/a.png" drops "text" and gives "OPS/img/a.png".
  std::string_view rest = decoded;
  for (;;) {
    const size_t slash = rest.find('/');
    const std::string_view segment = rest.substr(0, slash);
    if (segment == "..") {
      if (segments.empty()) {
        link.kind = BookLink::Kind::kEscapes;
        return link;
      }
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  for (const std::string_view segment : segments) {
    if (!link.path.empty()) link.path.push_back('/');
    link.path.append(segment);
  }
  // An href such as "." at the root gives kInside with an empty path.
  return link;
}

}  // namespace epub
