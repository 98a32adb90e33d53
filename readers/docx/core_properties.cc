// Reading docProps/core.xml.
#include "readers/docx/core_properties.h"

#include "readers/docx/kit.h"

namespace docx {
namespace {

// Matches the namespace as well as the local name, so a title outside Dublin Core gives nullptr.
// The results are string literals, which is why CoreHandler can keep the bare pointer between
// callbacks.
const char *PropertyName(const XmlName &name) {
  if (name.ns == Ns::kDc) {
    if (name.local == "title") return "title";
    if (name.local == "subject") return "subject";
    if (name.local == "creator") return "author";
    if (name.local == "description") return "description";
    if (name.local == "language") return "language";
  } else if (name.ns == Ns::kDcTerms) {
    if (name.local == "created") return "created";
    if (name.local == "modified") return "modified";
  } else if (name.ns == Ns::kCore) {
    if (name.local == "keywords") return "keywords";
    if (name.local == "lastModifiedBy") return "lastModifiedBy";
    if (name.local == "lastPrinted") return "lastPrinted";
  }
  return nullptr;
}

class CoreHandler : public XmlHandler {
 public:
  explicit CoreHandler(CoreProperties &properties) : properties_(properties) {}
  void StartElement(const XmlName &name, const char **, int depth) override {
    // The root lies at depth 1, so just its direct children count; a deeper element sets this to
    // null.
    current_ = depth == 2 ? PropertyName(name) : nullptr;
    // A repeated element replaces the earlier value instead of adding to it.
    if (current_) properties_[current_].clear();
  }
  void EndElement(const XmlName &, int) override { current_ = nullptr; }
  void Text(std::string_view text) override {
    // Expat may split one element's text over several calls, so the pieces are appended.
    if (current_) kit::AppendProperty(properties_, current_, text);
  }

 private:
  CoreProperties &properties_;
  const char *current_ = nullptr;
};

}  // namespace

CoreProperties ReadCoreProperties(const Package &package, std::string_view part) {
  CoreProperties properties;
  // With an empty part name nothing is parsed and the default-constructed properties are returned.
  if (!part.empty()) {
    CoreHandler handler(properties);
    ParsePart(package, part, handler);
  }
  return properties;
}

}  // namespace docx
