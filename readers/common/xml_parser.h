// A namespace-aware expat parser made safe for documents from strangers: it
// refuses DTDs and entity declarations, limits nesting and the size of a
// single piece of markup, and can be paused by its handler.
#ifndef SECTEX_READER_KIT_XML_PARSER_H
#define SECTEX_READER_KIT_XML_PARSER_H

#include <expat.h>

#include <cstdint>
#include <string_view>

namespace kit {

// The namespaces the readers know; transitional and strict forms share one.
enum class Ns : uint8_t {
  kNone,
  kOther,
  kW,        // wordprocessingml main
  kR,        // relationships in the office document
  kWp,       // drawing placement
  kA,        // drawingml main
  kV,        // VML
  kO,        // VML office
  kMc,       // markup compatibility
  kM,        // math
  kRels,     // package relationships
  kTypes,    // content types
  kDc,       // Dublin Core elements
  kDcTerms,  // Dublin Core terms
  kCore,     // core properties
  // OpenDocument
  kOffice,
  kText,
  kTable,
  kDraw,
  kStyle,
  kFo,
  kSvg,
  kXlink,
  kMeta,
  kManifest,
  kNumber,  // data styles
  kLoext,   // LibreOffice's extensions
  // EPUB
  kOpf,        // the package document
  kContainer,  // META-INF/container.xml
  kNcx,        // the navigation control file
  kXmlEnc,     // META-INF/encryption.xml
  // XMP metadata
  kRdf,
  kXmp
};

struct XmlName {
  Ns ns;
  std::string_view local;
  bool Is(Ns n, std::string_view l) const { return ns == n && local == l; }
};

// Splits an expat name ("uri\x01local") into a known namespace and local name.
XmlName SplitName(const char *name);
// The value of the attribute (ns, local), or null.
const char *FindAttribute(const char **attributes, Ns ns, std::string_view local);

class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void StartElement(const XmlName &name, const char **attributes, int depth) = 0;
  virtual void EndElement(const XmlName &name, int depth) = 0;
  virtual void Text(std::string_view text) = 0;
  // Asked after each event: true pauses the parse until Resume.
  virtual bool ShouldPause() { return false; }
};

class XmlParser {
 public:
  enum class Status { kNeedInput, kPaused, kStopped };

  explicit XmlParser(XmlHandler &handler);
  ~XmlParser();
  XmlParser(const XmlParser &) = delete;
  XmlParser &operator=(const XmlParser &) = delete;

  // Parses the next bytes (final: no more follow). The bytes must stay valid
  // until a paused parse has been resumed to its end. Throws ReaderError.
  Status Feed(std::string_view bytes, bool final);
  Status Resume();
  // Lets a document type declaration without an internal subset pass (the
  // NCX files of books carry one): it declares nothing, and no external DTD
  // is ever read. Entity declarations stay refused.
  void AllowPlainDoctype() { plainDoctypeAllowed_ = true; }
  // From a handler: end the parse now, without error.
  void Stop();
  // Offset in the input of the event being handled, and its byte count.
  uint64_t EventOffset() const;
  int EventBytes() const;

 private:
  static void OnStart(void *self, const char *name, const char **attributes);
  static void OnEnd(void *self, const char *name);
  static void OnText(void *self, const char *text, int length);
  static void OnMarkup(void *self, const char *, const char *);
  static void OnComment(void *self, const char *);
  static void OnDoctype(void *self, const char *, const char *, const char *, int);
  static void OnEntity(void *self, const char *, int, const char *, int, const char *, const char *,
                       const char *, const char *);
  void AfterEvent();
  void Fail(int32_t code);
  Status Finish(enum XML_Status status);

  XML_Parser parser_;
  XmlHandler &handler_;
  int depth_ = 0;
  int32_t error_ = 0;
  bool stopped_ = false;
  bool plainDoctypeAllowed_ = false;
  bool final_ = false;
  uint64_t fed_ = 0;
  uint64_t lastEvent_ = 0;
};

}  // namespace kit

#endif
