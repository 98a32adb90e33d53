// Writing test documents.
#include "tests/readers/odt/odt_builder.h"

namespace odt_test {
namespace {

// Each piece starts with a blank, so the whole can follow an element's name directly. The strings
// in OdtText rely on these declarations for their prefixes; a fragment with another prefix has to
// declare it itself.
constexpr char kNamespaces[] = R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
                               R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
                               R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
                               R"( xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0")"
                               R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
                               R"( xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")"
                               R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")"
                               R"( xmlns:xlink="http://www.w3.org/1999/xlink")"
                               R"( xmlns:dc="http://purl.org/dc/elements/1.1/")"
                               R"( xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0")"
                               R"( xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0")";

constexpr char kMediaType[] = "application/vnd.oasis.opendocument.text";

// name comes without the office: prefix and goes into both the opening and the closing tag.
// content is inserted as it stands, so it must already be escaped. A flat document has no mimetype
// part, which is why flat puts the media type into an attribute of the root.
std::string Root(const std::string &name, const std::string &content, bool flat = false) {
  return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>)") + "\n<office:" + name + kNamespaces +
         R"( office:version="1.3")" + (flat ? std::string(R"( office:mimetype=")") + kMediaType + "\"" : "") +
         ">" + content + "</office:" + name + ">";
}

// Shared by content.xml and the flat form, so both carry the same automatic styles and text.
std::string Body(const OdtText &document) {
  return "<office:automatic-styles>" + document.automaticStyles + "</office:automatic-styles><office:body>" +
         "<office:text>" + document.body + "</office:text></office:body>";
}

}  // namespace

std::string ContentXml(const OdtText &document) { return Root("document-content", Body(document)); }

std::string Package(const OdtText &document) {
  PartMap parts = {
      {"mimetype", kMediaType},
      {"META-INF/manifest.xml",
       R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">)"
       R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
       R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)"},
      {"content.xml", ContentXml(document)},
      {"styles.xml", Root("document-styles", "<office:styles>" + document.styles + "</office:styles>")},
      {"meta.xml", Root("document-meta", "<office:meta>" + document.meta + "</office:meta>")},
  };
  // The extra parts come last, so one named like a generated part replaces it:
  // extra["content.xml"] discards the body built above.
  for (const auto &[name, bytes] : document.extra) parts[name] = bytes;
  // WriteZip writes to a path, so the archive passes through a temporary file and is read back
  // before that goes out of scope.
  docx_test::TempFile file;
  docx_test::WriteZip(file.path(), parts);
  return docx_test::ReadFile(file.path());
}

// extra has no place in this form; a test with pictures or replaced parts needs Package.
std::string FlatXml(const OdtText &document) {
  return Root("document",
              "<office:meta>" + document.meta + "</office:meta><office:styles>" + document.styles +
                  "</office:styles>" + Body(document),
              true);
}

}  // namespace odt_test
