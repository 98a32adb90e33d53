// The package's relationships: which part is the main document, where its
// styles, notes and images lie, and where its hyperlinks point.
#ifndef SECTEX_DOCX_RELATIONSHIPS_H
#define SECTEX_DOCX_RELATIONSHIPS_H

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "readers/docx/kit.h"

namespace docx {

struct Relationship {
  std::string type;    // the type's last segment ("styles", "hyperlink", ...)
  std::string target;  // a part name for internal targets, the address as written for external ones
  bool external = false;
  // An internal target that leads out of the package names no part: such a
  // relationship is kept but never used.
  bool usable = true;
};

class Relationships {
 public:
  // The relationships of part ("" for the package's own); none when the
  // package has no relationships part for it.
  static Relationships Read(const Package &package, std::string_view part);

  // The usable relationship of that id, or null.
  const Relationship *Find(std::string_view id) const;
  // The internal target of the first usable relationship of that type, or "".
  std::string TargetOfType(std::string_view type) const;

 private:
  std::unordered_map<std::string, Relationship> byId_;
  std::vector<std::string> order_;  // ids in document order
};

// The part name that target names relative to the part source; throws
// ReaderError (SX_RERR_BAD_RELATIONSHIP) when it leads out of the package.
std::string ResolveTarget(std::string_view source, std::string_view target);

// The main document part: from the package relationships, else from the
// content types, else word/document.xml. Throws SX_RERR_NO_MAIN_PART.
std::string FindMainPart(const Package &package, const Relationships &packageRelationships);

}  // namespace docx

#endif
