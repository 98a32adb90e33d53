// Which link addresses keep an href.
#include "converters/common/address.h"

#include <gtest/gtest.h>

namespace sectex::conv {
namespace {

using Kind = Address::Kind;

// One row of the table: an address as a document might hold it, with the kind and the href
// expected of it. In a refused row the href is a placeholder that the test does not compare.
struct AddressCase {
  const char *raw;
  Kind kind;
  const char *href;
};

TEST(ClassifyAddress, KeepsOnlySafeSchemes) {
  const AddressCase cases[] = {
      {"http://example.com", Kind::kWeb, "http://example.com"},
      {"HTTPS://Example.com/Path", Kind::kWeb, "HTTPS://Example.com/Path"},
      {"  https://padded.org  ", Kind::kWeb, "https://padded.org"},
      {"mailto:someone@example.com", Kind::kWeb, "mailto:someone@example.com"},
      {"www.example.com/x", Kind::kWeb, "http://www.example.com/x"},
      {"chapter2.html", Kind::kWeb, "chapter2.html"},
      {"../up/file.html?q=a:b", Kind::kWeb, "../up/file.html?q=a:b"},
      {"/absolute/path", Kind::kWeb, "/absolute/path"},
      {"//cdn.example.com/x", Kind::kWeb, "//cdn.example.com/x"},
      {"#bookmark", Kind::kInternal, "bookmark"},
      {"http://x.org/?a=1&b=2", Kind::kWeb, "http://x.org/?a=1&b=2"},
      {"", Kind::kRefused, ""},
      {"   ", Kind::kRefused, ""},
      {"javascript:alert(1)", Kind::kRefused, ""},
      {"JavaScript:alert(1)", Kind::kRefused, ""},
      {" javascript:alert(1)", Kind::kRefused, ""},
      {"java\tscript:alert(1)", Kind::kRefused, ""},
      {"java\nscript:alert(1)", Kind::kRefused, ""},
      {"java\x01script:alert(1)", Kind::kRefused, ""},
      {"java script:alert(1)", Kind::kRefused, ""},
      {"javascript&#58;alert(1)", Kind::kRefused, ""},
      {"javascript&#x3A;alert(1)", Kind::kRefused, ""},
      {"javascript&colon;alert(1)", Kind::kRefused, ""},
      {"&#106;avascript:alert(1)", Kind::kRefused, ""},
      {"javascript%3aalert(1)", Kind::kRefused, ""},
      {"http%3A//evil", Kind::kRefused, ""},
      {"data:text/html;base64,PHNjcmlwdD4=", Kind::kRefused, ""},
      {"vbscript:msgbox(1)", Kind::kRefused, ""},
      {"VBScript:msgbox(1)", Kind::kRefused, ""},
      {"file:///etc/passwd", Kind::kRefused, ""},
      {"FILE:/c:/x", Kind::kRefused, ""},
      {"ftp://old.example.com", Kind::kRefused, ""},
      {"\\\\server\\share", Kind::kRefused, ""},
      {"\\/evil.example", Kind::kRefused, ""},
  };
  for (const AddressCase &c : cases) {
    // Puts the raw address into a failure message, since the rows share the same expectations.
    SCOPED_TRACE(c.raw);
    Address address = ClassifyAddress(c.raw);
    EXPECT_EQ(address.kind, c.kind);
    if (c.kind != Kind::kRefused) {
      EXPECT_EQ(address.href, c.href);
    }
  }
}

}  // namespace
}  // namespace sectex::conv
