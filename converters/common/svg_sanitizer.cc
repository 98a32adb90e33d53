/*
 * Re-writes an SVG while expat parses it. Feed passes bytes to the parser, whose callbacks append
 * what is kept to the State's out buffer, and then hands that buffer to the sink. The skip depth
 * and the collected style text live in the State across calls, so the input may be cut at any
 * byte. Because output leaves after each parsed piece, Feed can answer false when the sink already
 * holds part of the image; the caller must then discard that part.
 */
#include "converters/common/svg_sanitizer.h"

#include <expat.h>

#include <cctype>
#include <climits>
#include <string>

namespace sectex::conv {
namespace {

std::string_view LocalName(std::string_view name) {
  // The part after the last colon counts, so "xlink:href" is judged as "href" whatever the prefix.
  const size_t colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view TrimStart(std::string_view text) {
  // Quotes are skipped along with blanks because url(...) values arrive with their opening quote:
  // from url('#a') the text '#a') is tested as #a').
  while (!text.empty() && (std::isspace(static_cast<unsigned char>(text.front())) || text.front() == '"' ||
                           text.front() == '\''))
    text.remove_prefix(1);
  return text;
}

// Elements left out with all they hold.
bool IsDroppedElement(std::string_view local) {
  return EqualsIgnoringCase(local, "script") || EqualsIgnoringCase(local, "foreignObject");
}

bool IsEventAttribute(std::string_view local) { return StartsWithIgnoringCase(local, "on"); }

// A reference that stays inside the file: a fragment, or a raster image
// given inline (an inline SVG could carry a script of its own).
bool IsLocalReference(std::string_view value) {
  value = TrimStart(value);
  if (!value.empty() && value.front() == '#') return true;
  return StartsWithIgnoringCase(value, "data:image/") && !StartsWithIgnoringCase(value, "data:image/svg");
}

// CSS that fetches something: @import, or url(...) of anything but "#...".
bool HasExternalCss(std::string_view text) {
  // Every position is tried, so a local url(#g) does not hide a later url(x.png) in the same text.
  for (size_t at = 0; at < text.size(); ++at) {
    const std::string_view rest = text.substr(at);
    if (StartsWithIgnoringCase(rest, "@import")) return true;
    if (StartsWithIgnoringCase(rest, "url(") && !IsLocalReference(rest.substr(4))) return true;
  }
  return false;
}

void AppendEscaped(std::string &out, std::string_view text, bool attribute) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += attribute ? "&quot;" : "\"";
        break;
      case '\n':
        // A literal line end or tab in an attribute would be read back as a blank, so both are
        // written as character references there.
        out += attribute ? "&#10;" : "\n";
        break;
      case '\t':
        out += attribute ? "&#9;" : "\t";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

struct SvgSanitizer::State {
  std::function<bool(std::string_view)> sink;
  XML_Parser parser = nullptr;
  std::string out;
  int skipDepth = 0;     // inside a dropped element: its depth below it
  bool inStyle = false;  // the text of a style element is judged whole
  // Expat may deliver one text in several calls, so "@import" could arrive split; the text is
  // collected here and judged at the end tag.
  std::string styleText;
  bool refused = false;

  // An empty buffer counts as success without a call to the sink. The buffer is cleared even when
  // the sink answers false.
  bool Flush() {
    if (out.empty()) return true;
    const bool ok = sink(out);
    out.clear();
    return ok;
  }

  void Start(const char *name, const char **attributes) {
    const std::string_view local = LocalName(name);
    if (skipDepth > 0 || IsDroppedElement(local)) {
      // Counts the dropped element and each one opened inside it, while End counts down. For a
      // script holding one child the depth goes 1, 2, 1, 0, and output resumes after the script's
      // own end tag.
      ++skipDepth;
      return;
    }
    // An animation that sets an href or an event attribute can run a script.
    for (const char **a = attributes; a[0]; a += 2) {
      const std::string_view target = LocalName(a[1]);
      if (std::string_view(a[0]) == "attributeName" &&
          (EqualsIgnoringCase(target, "href") || IsEventAttribute(target))) {
        ++skipDepth;
        return;
      }
    }
    out += '<';
    out += name;
    for (const char **a = attributes; a[0]; a += 2) {
      const std::string_view attribute = LocalName(a[0]);
      if (IsEventAttribute(attribute)) continue;
      if (EqualsIgnoringCase(attribute, "href") && !IsLocalReference(a[1])) continue;
      // Any attribute can hold url(...), such as fill or style, so each value is tested. An
      // attribute that fails is left out whole, not edited.
      if (HasExternalCss(a[1])) continue;
      out += ' ';
      out += a[0];
      out += "=\"";
      AppendEscaped(out, a[1], true);
      out += '"';
    }
    // Expat reports an end for an empty element too, so <rect/> comes out as <rect></rect>.
    out += '>';
    inStyle = EqualsIgnoringCase(local, "style");
    styleText.clear();
  }

  void End(const char *name) {
    if (skipDepth > 0) {
      --skipDepth;
      return;
    }
    if (inStyle) {
      // When the CSS is rejected, only the text goes; the start and end tags are still written and
      // stay balanced.
      if (!HasExternalCss(styleText)) AppendEscaped(out, styleText, false);
      inStyle = false;
    }
    out += "</";
    out += name;
    out += '>';
  }

  void Text(std::string_view text) {
    if (skipDepth > 0) return;
    if (inStyle) {
      styleText += text;
    } else {
      AppendEscaped(out, text, false);
    }
  }
};

extern "C" {
static void OnStart(void *data, const XML_Char *name, const XML_Char **attributes) {
  static_cast<SvgSanitizer::State *>(data)->Start(name, attributes);
}
static void OnEnd(void *data, const XML_Char *name) { static_cast<SvgSanitizer::State *>(data)->End(name); }
static void OnText(void *data, const XML_Char *text, int length) {
  // Expat's text is not zero-terminated, so the length has to go with it.
  static_cast<SvgSanitizer::State *>(data)->Text(std::string_view(text, static_cast<size_t>(length)));
}
// A document type with an internal subset could declare entities: refused.
static void OnDoctype(void *data, const XML_Char *, const XML_Char *, const XML_Char *, int internalSubset) {
  auto *state = static_cast<SvgSanitizer::State *>(data);
  if (internalSubset) {
    state->refused = true;
    // XML_FALSE makes the stop final, and the running XML_Parse then reports an error. A document
    // type without an internal subset is merely not written, and parsing goes on.
    XML_StopParser(state->parser, XML_FALSE);
  }
}
static void OnEntityDeclaration(void *data, const XML_Char *, int, const XML_Char *, int, const XML_Char *,
                                const XML_Char *, const XML_Char *, const XML_Char *) {
  auto *state = static_cast<SvgSanitizer::State *>(data);
  state->refused = true;
  XML_StopParser(state->parser, XML_FALSE);
}
}

SvgSanitizer::SvgSanitizer(std::function<bool(std::string_view)> sink) : state_(std::make_unique<State>()) {
  state_->sink = std::move(sink);
  // The encoding given here overrides the one the SVG declares, so the input is read as UTF-8,
  // matching the declaration written below.
  state_->parser = XML_ParserCreate("UTF-8");
  if (!state_->parser) return;
  // The callbacks receive this State's address, which stays fixed because the State is held by a
  // unique_ptr. Comments and processing instructions get no handler and so never reach the output.
  XML_SetUserData(state_->parser, state_.get());
  XML_SetElementHandler(state_->parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(state_->parser, OnText);
  XML_SetStartDoctypeDeclHandler(state_->parser, OnDoctype);
  XML_SetEntityDeclHandler(state_->parser, OnEntityDeclaration);
  // Waits in the buffer until the first piece has parsed, then goes to the sink ahead of it.
  state_->out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

SvgSanitizer::~SvgSanitizer() {
  if (state_->parser) XML_ParserFree(state_->parser);
}

bool SvgSanitizer::Feed(const char *bytes, size_t count, bool last) {
  if (!state_->parser || state_->refused) return false;
  // With last set the loop also runs for a count of 0, because expat must be told of the end to
  // report an unfinished document.
  while (count > 0 || last) {
    // XML_Parse takes an int length, so larger input goes in pieces: 3221225472 bytes become
    // 2147483647 and 1073741825, and only the second can be final.
    const int piece = count > INT_MAX ? INT_MAX : static_cast<int>(count);
    const bool final = last && static_cast<size_t>(piece) == count;
    if (XML_Parse(state_->parser, bytes, piece, final) != XML_STATUS_OK || state_->refused) return false;
    if (!state_->Flush()) return false;
    bytes += piece;
    count -= static_cast<size_t>(piece);
    if (final) break;
  }
  return true;
}

}  // namespace sectex::conv
