// Reading relationship parts and the content types.
#include "readers/docx/relationships.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "readers/docx/kit.h"

namespace docx {
namespace {

std::string_view LastSegment(std::string_view type) {
  // Types are compared by their last part alone, so that the transitional and the strict form of a
  // type URI, which differ before it, match the same name.
  const size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A percent sign without two hex digits after it is kept as it stands: "a%20b" gives "a b",
    // while "100%" stays "100%".
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// "http:", "mailto:", "file:": a target with a scheme is an address, whatever
// its TargetMode says (some writers leave TargetMode out).
bool HasScheme(std::string_view target) {
  size_t i = 0;
  while (i < target.size() && (std::isalnum(static_cast<unsigned char>(target[i])) || target[i] == '+' ||
                               target[i] == '-' || target[i] == '.')) {
    ++i;
  }
  // At least two characters must precede the colon, so a drive letter such as C: does not count as
  // a scheme. In "media/a:b" the scan stops at the slash and finds none.
  return i >= 2 && i < target.size() && target[i] == ':';
}

std::string RelationshipsPartOf(std::string_view part) {
  // For example, word/document.xml gives word/_rels/document.xml.rels, and a part at the package
  // root gives a name starting with _rels/.
  const size_t slash = part.rfind('/');
  const std::string_view directory = slash == std::string_view::npos ? "" : part.substr(0, slash + 1);
  const std::string_view file = slash == std::string_view::npos ? part : part.substr(slash + 1);
  return std::string(directory) + "_rels/" + std::string(file) + ".rels";
}

// Passes the attributes of each matching element to visit. That is a plain function pointer, so
// callers give a lambda without captures and keep their state behind context. element is held as a
// view and must outlive the parse.
class RelationshipsHandler : public XmlHandler {
 public:
  using Visit = void (*)(void *context, const char **attributes);
  RelationshipsHandler(std::string_view element, Visit visit, void *context)
      : element_(element), visit_(visit), context_(context) {}
  void StartElement(const XmlName &name, const char **attributes, int depth) override {
    if (depth == 2 && name.local == element_ && (name.ns == Ns::kRels || name.ns == Ns::kTypes)) {
      visit_(context_, attributes);
    }
  }
  void EndElement(const XmlName &, int) override {}
  void Text(std::string_view) override {}

 private:
  std::string_view element_;
  Visit visit_;
  void *context_;
};

}  // namespace

std::string ResolveTarget(std::string_view source, std::string_view target) {
  // Decoding comes before the split, so an encoded slash separates segments and an encoded ".."
  // climbs like a plain one.
  const std::string decoded = PercentDecoded(target);
  std::vector<std::string> segments;
  // A target beginning with a slash starts at the package root, another one in the directory of
  // source: from word/document.xml, media/a.png gives word/media/a.png and ../b.xml gives b.xml.
  if (decoded.empty() || decoded.front() != '/') {
    size_t start = 0;
    const size_t slash = source.rfind('/');
    const std::string_view directory = slash == std::string_view::npos ? "" : source.substr(0, slash);
    while (start < directory.size()) {
      const size_t end = std::min(directory.find('/', start), directory.size());
      if (end > start) segments.emplace_back(directory.substr(start, end - start));
      start = end + 1;
    }
  }
  size_t start = 0;
  const std::string_view path(decoded);
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, end - start);
    if (segment == "..") {
      // Climbing above the package root is an error and not ignored; Read and FindMainPart catch
      // it for the one target concerned.
      if (segments.empty()) throw ReaderError(SX_RERR_BAD_RELATIONSHIP);
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.emplace_back(segment);
    }
    start = end + 1;
  }
  std::string name;
  for (const auto &segment : segments) {
    if (!name.empty()) name.push_back('/');
    name += segment;
  }
  return name;
}

Relationships Relationships::Read(const Package &package, std::string_view part) {
  struct Context {
    Relationships result;
    std::string_view part;
  } context{Relationships(), part};
  RelationshipsHandler handler(
      "Relationship",
      [](void *data, const char **attributes) {
        auto &ctx = *static_cast<Context *>(data);
        const char *id = FindAttribute(attributes, Ns::kNone, "Id");
        const char *type = FindAttribute(attributes, Ns::kNone, "Type");
        const char *target = FindAttribute(attributes, Ns::kNone, "Target");
        const char *mode = FindAttribute(attributes, Ns::kNone, "TargetMode");
        // The first relationship with an id wins, even when it proves unusable; an entry without
        // Id or Target is dropped.
        if (!id || !target || ctx.result.byId_.count(id)) return;
        Relationship relationship;
        relationship.type = std::string(LastSegment(type ? type : ""));
        relationship.external = (mode && std::strcmp(mode, "External") == 0) || HasScheme(target);
        if (relationship.external) {
          relationship.target = target;
        } else {
          try {
            relationship.target = ResolveTarget(ctx.part, target);
          } catch (const ReaderError &) {
            // One bad target does not end the read. The entry stays listed, but Find and
            // TargetOfType pass over it.
            relationship.usable = false;
          }
        }
        ctx.result.order_.emplace_back(id);
        ctx.result.byId_.emplace(id, std::move(relationship));
      },
      &context);
  ParsePart(package, part.empty() ? std::string("_rels/.rels") : RelationshipsPartOf(part), handler);
  // A member of a local object is not moved implicitly on return, hence the explicit move.
  return std::move(context.result);
}

const Relationship *Relationships::Find(std::string_view id) const {
  const auto found = byId_.find(std::string(id));
  return found == byId_.end() || !found->second.usable ? nullptr : &found->second;
}

std::string Relationships::TargetOfType(std::string_view type) const {
  // Goes by reading order, so the first usable internal relationship of several with this type is
  // taken.
  for (const auto &id : order_) {
    const Relationship &relationship = byId_.at(id);
    if (!relationship.external && relationship.usable && relationship.type == type)
      return relationship.target;
  }
  return {};
}

std::string FindMainPart(const Package &package, const Relationships &packageRelationships) {
  // Tries three sources in turn: the package relationship, the content types and the usual name
  // word/document.xml. A candidate is returned only if the package holds that part.
  std::string main = packageRelationships.TargetOfType("officeDocument");
  if (!main.empty() && package.Find(main)) return main;

  std::string fromTypes;
  RelationshipsHandler handler(
      "Override",
      [](void *data, const char **attributes) {
        auto &found = *static_cast<std::string *>(data);
        const char *partName = FindAttribute(attributes, Ns::kNone, "PartName");
        const char *type = FindAttribute(attributes, Ns::kNone, "ContentType");
        if (!found.empty() || !partName || !type) return;
        const std::string_view contentType(type);
        // Matching on "word" and the ending takes documents, templates and their macro-enabled
        // forms alike. The length test keeps the subtraction from wrapping on a type shorter than
        // the ending.
        const bool wordMain = contentType.find("word") != std::string_view::npos && contentType.size() >= 9 &&
                              contentType.substr(contentType.size() - 9) == ".main+xml";
        if (!wordMain) return;
        try {
          // The empty source makes the package root the base, and the leading slash drops out:
          // /word/document.xml gives word/document.xml.
          found = ResolveTarget("", partName);
        } catch (const ReaderError &) {
          // A part name outside the package names nothing; look on.
        }
      },
      &fromTypes);
  ParsePart(package, "[Content_Types].xml", handler);
  if (!fromTypes.empty() && package.Find(fromTypes)) return fromTypes;
  if (package.Find("word/document.xml")) return "word/document.xml";
  throw ReaderError(SX_RERR_NO_MAIN_PART);
}

}  // namespace docx
