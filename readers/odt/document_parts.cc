// Reading meta.xml, the manifest and the content's prologue.
#include "readers/odt/document_parts.h"

namespace odt {
namespace {

using kit::Ns;

// Names the document property a metadata element fills, or null if it is not kept. In ODF
// dc:creator is whoever last changed the document, so the author comes from meta:initial-creator.
const char *PropertyName(const kit::XmlName &name) {
  if (name.ns == Ns::kDc) {
    if (name.local == "title") return "title";
    if (name.local == "subject") return "subject";
    if (name.local == "description") return "description";
    if (name.local == "creator") return "lastModifiedBy";
    if (name.local == "date") return "modified";
    if (name.local == "language") return "language";
  } else if (name.ns == Ns::kMeta) {
    if (name.local == "initial-creator") return "author";
    if (name.local == "creation-date") return "created";
    if (name.local == "keyword") return "keywords";
  }
  return nullptr;
}

}  // namespace

// The root is depth 1, office:meta depth 2 and its properties depth 3. A deeper element sets
// current_ to null, so its text joins no property.
void MetaReader::StartElement(const kit::XmlName &name, const char **, int depth) {
  if (depth == 2) inMeta_ = name.Is(Ns::kOffice, "meta");
  current_ = inMeta_ && depth == 3 ? PropertyName(name) : nullptr;
  if (!current_) return;
  // Several keywords join into one value.
  auto &value = properties_[current_];
  // Keywords "red" and "blue" become "red, blue". For other properties a repeated element clears
  // the earlier value, so the last one wins.
  if (!value.empty() && std::string_view(current_) == "keywords") {
    kit::AppendProperty(properties_, current_, ", ");
  } else {
    value.clear();
  }
}

void MetaReader::EndElement(const kit::XmlName &, int depth) {
  if (depth == 2) inMeta_ = false;
  current_ = nullptr;
}

void MetaReader::Text(std::string_view text) {
  if (current_) kit::AppendProperty(properties_, current_, text);
}

void ManifestReader::StartElement(const kit::XmlName &name, const char **, int) {
  if (name.Is(Ns::kManifest, "encryption-data")) encrypted_ = true;
}

void PrologueReader::StartElement(const kit::XmlName &name, const char **attributes, int depth) {
  if (depth == 1) {
    rootIsDocument_ =
        name.ns == Ns::kOffice && (name.local == "document-content" || name.local == "document");
    // The event's offset plus its length is the position just past the tag: a tag at byte 40 that
    // is 900 bytes long ends the prologue at 940.
    if (parser_) prologueEnd_ = parser_->EventOffset() + static_cast<uint64_t>(parser_->EventBytes());
  }
  // A handler that stops the parser does not keep this event from the handlers after it.
  for (kit::XmlHandler *handler : handlers_) handler->StartElement(name, attributes, depth);
}

void PrologueReader::EndElement(const kit::XmlName &name, int depth) {
  for (kit::XmlHandler *handler : handlers_) handler->EndElement(name, depth);
}

void PrologueReader::Text(std::string_view text) {
  for (kit::XmlHandler *handler : handlers_) handler->Text(text);
}

}  // namespace odt
