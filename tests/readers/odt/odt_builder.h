// Small OpenDocument texts written for a test from short XML strings.
#ifndef SECTEX_TESTS_READERS_ODT_ODT_BUILDER_H
#define SECTEX_TESTS_READERS_ODT_ODT_BUILDER_H

#include <string>

#include "tests/readers/docx_builder.h"

namespace odt_test {

using docx_test::PartMap;

struct OdtText {
  std::string body;             // the content of office:text
  std::string automaticStyles;  // content.xml's office:automatic-styles
  std::string styles;           // styles.xml's office:styles
  std::string meta;             // the content of office:meta
  PartMap extra;                // more parts, or replacements
};

// content.xml of document.
std::string ContentXml(const OdtText &document);
// The package's bytes: mimetype, manifest, content.xml, styles.xml, meta.xml and the extra parts.
std::string Package(const OdtText &document);
// The same document as one flat XML file.
std::string FlatXml(const OdtText &document);

}  // namespace odt_test

#endif
