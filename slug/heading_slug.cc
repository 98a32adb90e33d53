#include "slug/heading_slug.h"

#include <libxml/chvalid.h>

#include <cstdint>

namespace sectex::slug {
namespace {

// The code points that a slug keeps: the letters, digits and marks that
// XML names allow (the classes of XML 1.0 before its fifth edition, which
// the schema type NCName and its validators follow), so that the ids serve
// XML output as well; not the middle dots that count among them.
bool IsLetter(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  if (c == 0x00B7 || c == 0x0387) return false;
  return xmlIsBaseChar(c) || xmlIsIdeographic(c) || xmlIsDigit(c) || xmlIsCombining(c) || xmlIsExtender(c);
}

// Whether an XML name may start with c.
bool StartsName(uint32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return xmlIsBaseChar(c) || xmlIsIdeographic(c);
}

// The small letter of the capitals that have a simple one.
uint32_t Lower(uint32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if ((c >= 0x00C0 && c <= 0x00DE && c != 0x00D7) || (c >= 0x0391 && c <= 0x03AB && c != 0x03A2) ||
      (c >= 0x0410 && c <= 0x042F))
    return c + 0x20;
  if (c >= 0x0400 && c <= 0x040F) return c + 0x50;
  // Latin Extended-A pairs its capitals and small letters side by side.
  if ((c >= 0x0100 && c <= 0x012F) || (c >= 0x0132 && c <= 0x0137) || (c >= 0x014A && c <= 0x0177))
    return c | 1;
  if ((c >= 0x0139 && c <= 0x0148) || (c >= 0x0179 && c <= 0x017E)) return c % 2 ? c + 1 : c;
  if (c == 0x0178) return 0x00FF;
  return c;
}

// The code point at the start of text and its length in bytes; length 0
// for a byte that starts no valid UTF-8 sequence.
struct Decoded {
  uint32_t codePoint = 0;
  size_t length = 0;
};

Decoded Decode(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  size_t length = 0;
  uint32_t c = 0, least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, c = lead & 0x07, least = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return {};
    c = (c << 6) | (next & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {};
  return {c, length};
}

void AppendUtf8(std::string &out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

size_t Utf8Length(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }

}  // namespace

std::string Slug(std::string_view title) {
  std::string slug;
  for (size_t i = 0; i < title.size();) {
    const Decoded decoded = Decode(title.substr(i));
    i += decoded.length ? decoded.length : 1;
    if (decoded.length && IsLetter(decoded.codePoint)) {
      const uint32_t lower = Lower(decoded.codePoint);
      if (slug.size() + Utf8Length(lower) > kMaxSlugBytes) break;
      AppendUtf8(slug, lower);
    } else if (!slug.empty() && slug.back() != '-') {
      if (slug.size() >= kMaxSlugBytes) break;
      slug += '-';
    }
  }
  while (!slug.empty() && slug.back() == '-') slug.pop_back();
  return slug;
}

std::string HeadingId(std::string_view title) {
  std::string id = Slug(title);
  if (id.empty()) return "heading";
  if (!StartsName(Decode(id).codePoint) || LooksLikeNoteId(id)) id.insert(0, "h-");
  return id;
}

std::string GitHubSlug(std::string_view title) {
  std::string slug;
  for (size_t i = 0; i < title.size();) {
    const Decoded decoded = Decode(title.substr(i));
    i += decoded.length ? decoded.length : 1;
    if (!decoded.length) continue;
    const uint32_t c = decoded.codePoint;
    if (c == ' ') {
      slug += '-';
    } else if (c == '-' || c == '_') {
      slug += static_cast<char>(c);
    } else if (IsLetter(c)) {
      AppendUtf8(slug, Lower(c));
    }
  }
  return slug;
}

bool LooksLikeNoteId(std::string_view id) {
  for (std::string_view prefix : {"fn", "en", "cm", "rf"}) {
    if (id.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = id.substr(prefix.size());
    if (rest.substr(0, 3) == "ref") rest.remove_prefix(3);
    if (!rest.empty() && rest.front() == '-') return true;
  }
  return false;
}

std::string FragmentOf(std::string_view id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  static constexpr std::string_view kEncoded = " \"<>`%#";
  std::string fragment;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F && kEncoded.find(c) == std::string_view::npos) {
      fragment += c;
    } else {
      fragment += '%';
      fragment += kHex[byte >> 4];
      fragment += kHex[byte & 0x0F];
    }
  }
  return fragment;
}

}  // namespace sectex::slug
