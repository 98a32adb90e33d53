/*
 * Three handlers for XML parser events collect what opening a book needs. ContainerReader finds
 * the path of the package document, PackageReader gathers manifest, spine, layout and document
 * properties from it, and EncryptionReader lists the files that are really encrypted. Each keeps a
 * little state between the start, text and end of an element, since the parser hands these over
 * one by one.
 */
#include "readers/epub/package_document.h"

#include <string_view>

#include "readers/epub/book_paths.h"

namespace epub {
namespace {

using kit::Ns;

const char *Attribute(const char **attributes, std::string_view local) {
  // Attributes without a prefix belong to no namespace, whatever the namespace of their element.
  return kit::FindAttribute(attributes, Ns::kNone, local);
}

std::string AttributeOr(const char **attributes, std::string_view local) {
  const char *value = Attribute(attributes, local);
  return value ? value : "";
}

// The document information a Dublin Core element gives.
const char *PropertyOf(const kit::XmlName &name) {
  // The names returned are literals, so PackageReader can hold on to the pointer between events.
  if (name.ns != Ns::kDc) return nullptr;
  if (name.local == "title") return "title";
  if (name.local == "creator") return "author";
  if (name.local == "language") return "language";
  if (name.local == "date") return "created";
  if (name.local == "description") return "description";
  if (name.local == "subject") return "keywords";
  return nullptr;
}

// Names that several elements join into: the book's authors and subjects.
bool Joins(std::string_view property) { return property == "author" || property == "keywords"; }

}  // namespace

void ContainerReader::StartElement(const kit::XmlName &name, const char **attributes, int) {
  if (found_ || !name.Is(Ns::kContainer, "rootfile")) return;
  const char *path = Attribute(attributes, "full-path");
  const char *type = Attribute(attributes, "media-type");
  // A container may list other renditions first; the package document is
  // the first rootfile of the OPF media type, else the first rootfile.
  if (!path) return;
  const bool opf = type && std::string_view(type) == "application/oebps-package+xml";
  // With a PDF rootfile listed before the package document, the PDF's path is stored first and
  // then replaced; found_ ends the search there.
  if (rootfile_.empty() || opf) rootfile_ = PercentDecoded(path);
  found_ = opf;
}

void PackageReader::StartElement(const kit::XmlName &name, const char **attributes, int depth) {
  // Text counts for a property only up to the first child element, so a nested tag ends the
  // collecting.
  current_ = nullptr;
  // Depth 1 is the root, so metadata is looked for among its children and the properties among the
  // children of metadata.
  if (depth == 2) inMetadata_ = name.Is(Ns::kOpf, "metadata");
  if (name.Is(Ns::kOpf, "item")) {
    const char *id = Attribute(attributes, "id");
    const char *href = Attribute(attributes, "href");
    // An item lacking either attribute cannot be referred to or located and is left out. The href
    // is stored as written, not yet resolved.
    if (id && href) {
      book_.manifest.emplace(id, ManifestItem{href, AttributeOr(attributes, "media-type"),
                                              AttributeOr(attributes, "properties")});
    }
  } else if (name.Is(Ns::kOpf, "itemref")) {
    const char *idref = Attribute(attributes, "idref");
    const char *linear = Attribute(attributes, "linear");
    // An itemref without idref still takes its place in the spine, with an empty id; without a
    // linear attribute it counts as linear.
    book_.spine.push_back(SpineRef{idref ? idref : "", !linear || std::string_view(linear) != "no"});
  } else if (name.Is(Ns::kOpf, "spine")) {
    book_.ncxId = AttributeOr(attributes, "toc");
  } else if (inMetadata_ && depth == 3) {
    if (name.Is(Ns::kOpf, "meta")) {
      const char *property = Attribute(attributes, "property");
      // Set anew for each meta, so the text of one with another property is not taken for the
      // layout.
      layoutMeta_ = property && std::string_view(property) == "rendition:layout";
      layout_.clear();
      return;
    }
    const char *property = PropertyOf(name);
    if (!property) return;
    // A second title is ignored and the first stays, while creators "A" and "B" become "A, B".
    if (seen_.count(property) != 0) {
      if (!Joins(property)) return;
      kit::AppendProperty(properties_, property, ", ");
    } else {
      seen_.emplace(property);
      // Drops a value the properties may already hold, as Text appends.
      properties_[property].clear();
    }
    current_ = property;
  }
}

void PackageReader::EndElement(const kit::XmlName &name, int depth) {
  if (depth == 2) inMetadata_ = false;
  if (layoutMeta_ && name.Is(Ns::kOpf, "meta")) {
    const size_t start = layout_.find_first_not_of(" \t\r\n");
    const size_t end = layout_.find_last_not_of(" \t\r\n");
    // Surrounding white space is cut: " pre-paginated" followed by a line break has start 1 and
    // end 13, which leaves the 13 letters compared. If several metas give a layout, the last one
    // decides.
    book_.prepaginated =
        start != std::string::npos && layout_.substr(start, end - start + 1) == "pre-paginated";
    layoutMeta_ = false;
  }
  current_ = nullptr;
}

void PackageReader::Text(std::string_view text) {
  if (current_) kit::AppendProperty(properties_, current_, text);
  // The parser may deliver one text in several pieces; once 64 bytes are held, further pieces are
  // dropped.
  if (layoutMeta_ && layout_.size() < 64) layout_.append(text);
}

void EncryptionReader::StartElement(const kit::XmlName &name, const char **attributes, int) {
  if (name.Is(Ns::kXmlEnc, "EncryptedData")) {
    obfuscation_ = false;
    references_.clear();
  } else if (name.Is(Ns::kXmlEnc, "EncryptionMethod")) {
    const std::string algorithm = AttributeOr(attributes, "Algorithm");
    obfuscation_ =
        algorithm == "http://www.idpf.org/2008/embedding" || algorithm == "http://ns.adobe.com/pdf/enc#RC";
  } else if (name.Is(Ns::kXmlEnc, "CipherReference")) {
    // Resolved from the package root into the same form as other package paths, so that lookups in
    // the encrypted set match.
    const BookLink link = ResolveHref("", AttributeOr(attributes, "URI"));
    if (link.kind == BookLink::Kind::kInside && !link.path.empty()) references_.push_back(link.path);
  }
}

void EncryptionReader::EndElement(const kit::XmlName &name, int) {
  if (!name.Is(Ns::kXmlEnc, "EncryptedData")) return;
  // Decided at the end of the element, when both the method and all its references are known, in
  // whichever order they came.
  if (!obfuscation_) encrypted_.insert(references_.begin(), references_.end());
  references_.clear();
}

}  // namespace epub
