// Equations: the reader sends each one as MathML markup followed by its
// linear text. Markup styles write the math element and drop the text;
// the linear style writes the text like any other.
#include <optional>
#include <string_view>

#include "converters/common/converter.h"

namespace sectex::conv {
namespace {

constexpr const char *kMathNamespace = "http://www.w3.org/1998/Math/MathML";

// The reader's markup in the output charset: its ASCII as it is, other
// characters through the encoding (character references where the charset
// lacks them).
void AppendMarkup(const Encoding &encoding, std::string &out, std::string_view markup) {
  size_t at = 0;
  while (at < markup.size()) {
    size_t end = at;
    const bool ascii = static_cast<unsigned char>(markup[at]) < 0x80;
    while (end < markup.size() && (static_cast<unsigned char>(markup[end]) < 0x80) == ascii) ++end;
    if (ascii) {
      out.append(markup.substr(at, end - at));
    } else {
      encoding.Utf8(out, markup.substr(at, end - at), Escape::kMarkup);
    }
    at = end;
  }
}

}  // namespace

int32_t Converter::OnMath(const TokenView &token) {
  const int32_t length = token.length();
  auto subtype = token.U8(MATH_SUBTYPE);
  if (!subtype) return -1;
  if (title_) return length;
  if (mathStyle_ == MathStyle::kLinear) {
    if (*subtype == MATH_START || *subtype == MATH_END) {
      auto display = *subtype == MATH_START ? token.U8(MATH_DISPLAY) : std::optional<uint8_t>(0);
      if (!display) return -1;
      if (*subtype == MATH_START) BeforeContent();
      LinearMath(*subtype == MATH_START, *display != 0);
    }
    return length;
  }
  switch (*subtype) {
    case MATH_START: {
      auto display = token.U8(MATH_DISPLAY);
      if (!display) return -1;
      CloseMath();
      BeforeContent();
      body_ += "<math";
      if (mathStyle_ == MathStyle::kXml) body_.append(" xmlns=\"").append(kMathNamespace).append("\"");
      if (*display) body_ += " display=\"block\"";
      body_ += '>';
      inMath_ = true;
      break;
    }
    case MATH_MARKUP: {
      auto markup = token.Counted(MATH_MARKUP_COUNT, MATH_MARKUP_TEXT);
      if (!markup) return -1;
      if (!inMath_) break;
      AppendMarkup(encoding_, body_, *markup);
      if (body_.size() > kBodyLimit) FlushBody(false);
      break;
    }
    case MATH_END:
      CloseMath();
      if (body_.size() > kBodyLimit) FlushBody(false);
      break;
    default:
      break;
  }
  return length;
}

void Converter::CloseMath() {
  if (!inMath_) return;
  body_ += "</math>";
  inMath_ = false;
}

}  // namespace sectex::conv
