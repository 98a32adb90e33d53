// The safe expat parser and the namespace table.
#include "readers/common/xml_parser.h"

#include <cstring>
#include <new>

#include "readers/common/limits.h"
#include "readers/common/reader_error.h"

namespace kit {
namespace {

// Runs expat over a document fed in pieces and passes elements and text to an XmlHandler, with
// namespace URIs reduced to Ns values. Feed and Resume enter expat, which calls the static On
// functions, and these forward to the handler. Nothing is thrown from inside those callbacks for a
// failure they catch; Fail and Stop set error_ or stopped_ and halt expat, and Finish turns that
// state into a status or a ReaderError once expat has returned. After kPaused, the caller must
// call Resume until the status changes before it feeds more.
constexpr char kSeparator = '\x01';

// Several URIs may share one Ns value, as the two URI families of the office formats do, so
// handlers need not tell them apart.
struct KnownNamespace {
  std::string_view uri;
  Ns ns;
};

// Most names are of the main namespace, so it comes first.
constexpr KnownNamespace kNamespaces[] = {
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", Ns::kW},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", Ns::kR},
    {"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing", Ns::kWp},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", Ns::kA},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", Ns::kMc},
    {"urn:schemas-microsoft-com:vml", Ns::kV},
    {"urn:schemas-microsoft-com:office:office", Ns::kO},
    {"http://schemas.openxmlformats.org/officeDocument/2006/math", Ns::kM},
    {"http://schemas.openxmlformats.org/package/2006/relationships", Ns::kRels},
    {"http://schemas.openxmlformats.org/package/2006/content-types", Ns::kTypes},
    {"http://purl.org/dc/elements/1.1/", Ns::kDc},
    {"http://purl.org/dc/terms/", Ns::kDcTerms},
    {"http://schemas.openxmlformats.org/package/2006/metadata/core-properties", Ns::kCore},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", Ns::kW},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", Ns::kR},
    {"http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing", Ns::kWp},
    {"http://purl.oclc.org/ooxml/drawingml/main", Ns::kA},
    {"http://purl.oclc.org/ooxml/officeDocument/math", Ns::kM},
    {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", Ns::kText},
    {"urn:oasis:names:tc:opendocument:xmlns:office:1.0", Ns::kOffice},
    {"urn:oasis:names:tc:opendocument:xmlns:style:1.0", Ns::kStyle},
    {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", Ns::kTable},
    {"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0", Ns::kDraw},
    {"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0", Ns::kFo},
    {"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0", Ns::kSvg},
    {"http://www.w3.org/1999/xlink", Ns::kXlink},
    {"urn:oasis:names:tc:opendocument:xmlns:meta:1.0", Ns::kMeta},
    {"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0", Ns::kManifest},
    {"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0", Ns::kNumber},
    {"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0", Ns::kLoext},
    {"http://www.idpf.org/2007/opf", Ns::kOpf},
    {"urn:oasis:names:tc:opendocument:xmlns:container", Ns::kContainer},
    {"http://www.daisy.org/z3986/2005/ncx/", Ns::kNcx},
    {"http://www.w3.org/2001/04/xmlenc#", Ns::kXmlEnc},
    {"http://www.w3.org/1999/02/22-rdf-syntax-ns#", Ns::kRdf},
    {"http://ns.adobe.com/xap/1.0/", Ns::kXmp},
};

// The match is exact. An unknown URI gives kOther, which differs from kNone, the value for a name
// with no namespace at all.
Ns NamespaceOf(std::string_view uri) {
  for (const auto &known : kNamespaces) {
    if (known.uri == uri) return known.ns;
  }
  return Ns::kOther;
}

// Nearly every name is of the main namespace: that one is tried first with
// a single comparison (strncmp stops at the end of a shorter name).
const char *MainLocalName(const char *name) {
  constexpr std::string_view kMain = kNamespaces[0].uri;
  // The separator check rejects a longer URI that merely begins with the main one. Reading that
  // position is in bounds because the equal prefix proves the name is at least that long.
  if (std::strncmp(name, kMain.data(), kMain.size()) != 0 || name[kMain.size()] != kSeparator) return nullptr;
  return name + kMain.size() + 1;
}

}  // namespace

XmlName SplitName(const char *name) {
  if (const char *local = MainLocalName(name)) return {Ns::kW, local};
  // The separator is a control character that XML 1.0 does not permit in documents, so the first
  // one found is where the URI ends. A plain "id" has none and becomes kNone with the local name
  // "id".
  const char *separator = std::strchr(name, kSeparator);
  if (!separator) return {Ns::kNone, name};
  return {NamespaceOf(std::string_view(name, static_cast<size_t>(separator - name))), separator + 1};
}

// attributes alternates names and values and ends with a null name. The value returned belongs to
// expat and lasts only for the current callback; null means the attribute is absent.
const char *FindAttribute(const char **attributes, Ns ns, std::string_view local) {
  for (; attributes[0]; attributes += 2) {
    const char *name = attributes[0];
    if (const char *main = MainLocalName(name)) {
      if (ns == Ns::kW && std::string_view(main) == local) return attributes[1];
      // A name in the main namespace cannot match another ns, so the slower lookup is skipped.
      continue;
    }
    const char *separator = std::strchr(name, kSeparator);
    const std::string_view own = separator ? std::string_view(separator + 1) : std::string_view(name);
    // The local name is compared first because it is cheap; the table is searched only for a
    // candidate.
    if (own != local) continue;
    // An attribute without a prefix has no namespace, even where the element has a default one, so
    // it must be looked up with kNone.
    const Ns found =
        separator ? NamespaceOf(std::string_view(name, static_cast<size_t>(separator - name))) : Ns::kNone;
    if (found == ns) return attributes[1];
  }
  return nullptr;
}

XmlParser::XmlParser(XmlHandler &handler)
    : parser_(XML_ParserCreateNS(nullptr, kSeparator)), handler_(handler) {
  // Throwing here is enough, as there is no parser to free and the destructor does not run.
  if (!parser_) throw std::bad_alloc();
  // expat hands this pointer back to each callback, so the object must stay at its address while
  // the parser lives.
  XML_SetUserData(parser_, this);
  XML_SetElementHandler(parser_, OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser_, OnText);
  XML_SetProcessingInstructionHandler(parser_, OnMarkup);
  XML_SetCommentHandler(parser_, OnComment);
  XML_SetStartDoctypeDeclHandler(parser_, OnDoctype);
  XML_SetEntityDeclHandler(parser_, OnEntity);
  XML_SetParamEntityParsing(parser_, XML_PARAM_ENTITY_PARSING_NEVER);
}

XmlParser::~XmlParser() { XML_ParserFree(parser_); }

void XmlParser::Fail(int32_t code) {
  // The first failure is kept; a later one would only be a consequence of it.
  if (!error_) error_ = code;
  // XML_FALSE makes the halt final, so the parse cannot be resumed.
  XML_StopParser(parser_, XML_FALSE);
}

void XmlParser::Stop() {
  // A recorded error outranks a stop, so it still reaches the caller as an exception.
  if (stopped_ || error_) return;
  stopped_ = true;
  XML_StopParser(parser_, XML_FALSE);
}

uint64_t XmlParser::EventOffset() const {
  const XML_Index index = XML_GetCurrentByteIndex(parser_);
  // expat gives -1 when it has no position. The offset counts from the first byte ever fed, so a
  // prologue fed first is included.
  return index < 0 ? 0 : static_cast<uint64_t>(index);
}

int XmlParser::EventBytes() const { return XML_GetCurrentByteCount(parser_); }

void XmlParser::AfterEvent() {
  lastEvent_ = EventOffset();
  // XML_TRUE suspends rather than ends the parse, and the rest of the fed bytes waits in expat for
  // Resume. The pause is asked for after the handler has run, so no event is lost or repeated.
  if (!error_ && !stopped_ && handler_.ShouldPause()) XML_StopParser(parser_, XML_TRUE);
}

// Handlers may throw; nothing may unwind through expat, so every exception
// ends the parse here and Feed rethrows it as its code.
#define KIT_GUARDED(self, body)      \
  try {                              \
    body;                            \
  } catch (const ReaderError &e) {   \
    (self)->Fail(e.code());          \
  } catch (const std::bad_alloc &) { \
    (self)->Fail(SX_RERR_MEMORY);    \
  }

void XmlParser::OnStart(void *data, const char *name, const char **attributes) {
  auto *self = static_cast<XmlParser *>(data);
  // expat may still deliver a callback after it was told to stop, such as the end of an empty
  // element, so each one that reaches the handler checks first.
  if (self->error_ || self->stopped_) return;
  // The root has depth 1, and an element at exactly kMaxXmlDepth is still accepted.
  if (++self->depth_ > kMaxXmlDepth) {
    self->Fail(SX_RERR_TOO_DEEP);
    return;
  }
  KIT_GUARDED(self, self->handler_.StartElement(SplitName(name), attributes, self->depth_);
              self->AfterEvent())
}

void XmlParser::OnEnd(void *data, const char *name) {
  auto *self = static_cast<XmlParser *>(data);
  if (self->error_ || self->stopped_) return;
  // The depth drops only after the handler returns, so an element's end reports the same depth as
  // its start.
  KIT_GUARDED(self, self->handler_.EndElement(SplitName(name), self->depth_); --self->depth_;
              self->AfterEvent())
}

// expat may split one stretch of text over several calls, for example at line ends or between fed
// pieces, so a handler has to join them.
void XmlParser::OnText(void *data, const char *text, int length) {
  auto *self = static_cast<XmlParser *>(data);
  if (self->error_ || self->stopped_) return;
  KIT_GUARDED(self, self->handler_.Text(std::string_view(text, static_cast<size_t>(length)));
              self->AfterEvent())
}

void XmlParser::OnMarkup(void *data, const char *, const char *) {
  // The handler is not told, but the offset must advance, or a long series of instructions or
  // comments would count toward the kMaxMarkupBytes limit in Finish.
  static_cast<XmlParser *>(data)->lastEvent_ = static_cast<XmlParser *>(data)->EventOffset();
}

void XmlParser::OnComment(void *data, const char *) {
  static_cast<XmlParser *>(data)->lastEvent_ = static_cast<XmlParser *>(data)->EventOffset();
}

void XmlParser::OnDoctype(void *data, const char *, const char *, const char *, int hasInternalSubset) {
  auto *self = static_cast<XmlParser *>(data);
  // Even when a plain doctype is allowed, one with an internal subset is refused, since that is
  // where entities could be declared.
  if (self->plainDoctypeAllowed_ && !hasInternalSubset) return;
  self->Fail(SX_RERR_DTD);
}

void XmlParser::OnEntity(void *data, const char *, int, const char *, int, const char *, const char *,
                         const char *, const char *) {
  // An entity declaration fails the parse whatever plainDoctypeAllowed_ says.
  static_cast<XmlParser *>(data)->Fail(SX_RERR_DTD);
}

#undef KIT_GUARDED

XmlParser::Status XmlParser::Finish(enum XML_Status status) {
  // The own flags come before expat's status, because expat reports a halt by Fail or Stop as
  // XML_STATUS_ERROR, which would otherwise end up as SX_RERR_XML.
  if (error_) throw ReaderError(error_);
  if (stopped_) return Status::kStopped;
  if (status == XML_STATUS_SUSPENDED) return Status::kPaused;
  if (status == XML_STATUS_ERROR) {
    throw ReaderError(XML_GetErrorCode(parser_) == XML_ERROR_NO_MEMORY ? SX_RERR_MEMORY : SX_RERR_XML);
  }
  // Bytes fed since the start of the last event approximate the unfinished markup expat has to
  // buffer. With the last event at 1000 and 5000 bytes fed, 4000 is compared with the limit.
  if (fed_ - lastEvent_ > kMaxMarkupBytes) throw ReaderError(SX_RERR_TOO_LARGE);
  return Status::kNeedInput;
}

XmlParser::Status XmlParser::Feed(std::string_view bytes, bool final) {
  if (error_) throw ReaderError(error_);
  if (stopped_) return Status::kStopped;
  fed_ += bytes.size();
  // Kept for Resume, which gets no flag of its own but must know whether the suspended piece was
  // the last.
  final_ = final;
  const Status status =
      Finish(XML_Parse(parser_, bytes.data(), static_cast<int>(bytes.size()), final ? XML_TRUE : XML_FALSE));
  // No more input can follow the final piece, so needing input then means the document is
  // complete.
  return final_ && status == Status::kNeedInput ? Status::kStopped : status;
}

XmlParser::Status XmlParser::Resume() {
  // Continues within the bytes already fed and may pause again.
  const Status status = Finish(XML_ResumeParser(parser_));
  return final_ && status == Status::kNeedInput ? Status::kStopped : status;
}

}  // namespace kit
