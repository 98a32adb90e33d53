/*
 * Pulls a handful of document properties out of an XMP packet in one pass of XML events.
 * StartElement opens a field and notes its depth, Text gathers characters, and EndElement stores
 * them, either for each rdf:li item or as one plain value when the field had no items. Dates may
 * also come straight from attributes of rdf:Description. Values end up in the handler's fields,
 * where, apart from a default title and the list of creators, the first usable one wins.
 */
#include "readers/pdf/xmp_metadata.h"

#include "readers/common/token_queue.h"
#include "readers/common/xml_parser.h"
#include "readers/pdf/pdf_limits.h"

namespace pdf {
namespace {

using kit::Ns;

// An XMP date is ISO 8601 already; anything else in its place is left out.
std::string IsoOrEmpty(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  text = text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
  // The shortest date is a bare year: "2024" passes. Only the characters are tested, so
  // "D:20240101" fails at its "D", and "2024-01-01 10:00" at the space inside it.
  if (text.size() < 4) return {};
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    if (i < 4 ? !digit : !(digit || c == '-' || c == ':' || c == 'T' || c == 'Z' || c == '+' || c == '.')) {
      return {};
    }
  }
  return std::string(text);
}

std::string Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  return std::string(text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1));
}

class XmpHandler : public kit::XmlHandler {
 public:
  enum class Field { kNone, kTitle, kCreator, kLanguage, kCreated, kModified };

  void StartElement(const kit::XmlName &name, const char **attributes, int depth) override {
    if (name.Is(Ns::kRdf, "Description")) {
      // The simple properties may stand as attributes of the description.
      if (const char *value = kit::FindAttribute(attributes, Ns::kXmp, "CreateDate"))
        Keep(Field::kCreated, value);
      if (const char *value = kit::FindAttribute(attributes, Ns::kXmp, "ModifyDate"))
        Keep(Field::kModified, value);
      // A description never opens a field itself; its child elements do, in later calls.
      return;
    }
    if (field_ == Field::kNone) {
      field_ = FieldOf(name);
      if (field_ != Field::kNone) {
        // The container and its items end at greater depths, so the remembered depth tells
        // EndElement which end tag closes the field.
        fieldDepth_ = depth;
        text_.clear();
        items_ = 0;
      }
      return;
    }
    if (name.Is(Ns::kRdf, "li")) {
      // Drops the white space between the container's tags and the item.
      text_.clear();
      const char *lang = kit::FindAttribute(attributes, Ns::kOther, "lang");
      defaultItem_ = lang && std::string_view(lang) == "x-default";
      inItem_ = true;
    }
  }

  void EndElement(const kit::XmlName &name, int depth) override {
    if (field_ == Field::kNone) return;
    if (inItem_ && name.Is(Ns::kRdf, "li")) {
      inItem_ = false;
      KeepItem();
      return;
    }
    if (depth != fieldDepth_) return;
    // Items count even when they are empty, so the white space around them is not taken for a
    // simple value.
    if (items_ == 0) Keep(field_, text_);  // a simple value, without a container
    field_ = Field::kNone;
  }

  void Text(std::string_view text) override {
    // A piece that would take the buffer past the limit is dropped whole, which bounds the memory
    // a huge element can take.
    if (field_ == Field::kNone || text_.size() + text.size() > kMaxInfoBytes * 2) return;
    text_.append(text);
  }

  XmpFields fields;

 private:
  static Field FieldOf(const kit::XmlName &name) {
    if (name.Is(Ns::kDc, "title")) return Field::kTitle;
    if (name.Is(Ns::kDc, "creator")) return Field::kCreator;
    if (name.Is(Ns::kDc, "language")) return Field::kLanguage;
    if (name.Is(Ns::kXmp, "CreateDate")) return Field::kCreated;
    if (name.Is(Ns::kXmp, "ModifyDate")) return Field::kModified;
    return Field::kNone;
  }

  void KeepItem() {
    // Counted before the test for empty text, because EndElement asks whether there were items,
    // not whether they held anything.
    ++items_;
    const std::string item = Trimmed(text_);
    text_.clear();
    if (item.empty()) return;
    switch (field_) {
      case Field::kTitle:
        // The first title stands until an "x-default" item replaces it; a later item in another
        // language does not displace that one.
        if (fields.title.empty() || defaultItem_) fields.title = Bounded(item);
        break;
      case Field::kCreator:
        // Creators add up instead of competing: items "A" and "B" give "A; B", and the joined text
        // is cut again after each addition.
        fields.author = Bounded(fields.author.empty() ? item : fields.author + "; " + item);
        break;
      default:
        Keep(field_, item);
    }
  }

  // Fills a field only while it is empty, so the earlier of an attribute and an element wins. A
  // date that IsoOrEmpty refuses leaves its field empty, and a later one can still fill it.
  void Keep(Field field, std::string_view value) {
    switch (field) {
      case Field::kTitle:
        if (fields.title.empty()) fields.title = Bounded(Trimmed(value));
        break;
      case Field::kCreator:
        if (fields.author.empty()) fields.author = Bounded(Trimmed(value));
        break;
      case Field::kLanguage:
        if (fields.language.empty()) fields.language = Bounded(Trimmed(value));
        break;
      case Field::kCreated:
        if (fields.created.empty()) fields.created = IsoOrEmpty(value);
        break;
      case Field::kModified:
        if (fields.modified.empty()) fields.modified = IsoOrEmpty(value);
        break;
      case Field::kNone:
        break;
    }
  }

  static std::string Bounded(const std::string &text) {
    return std::string(kit::Utf8Prefix(text, kMaxInfoBytes));
  }

  Field field_ = Field::kNone;
  int fieldDepth_ = 0;
  bool inItem_ = false;
  bool defaultItem_ = false;
  int items_ = 0;
  std::string text_;
};

}  // namespace

XmpFields ParseXmp(std::string_view packet) {
  XmpHandler handler;
  kit::XmlParser parser(handler);
  parser.Feed(packet, true);
  // A member of a local object is not moved implicitly on return, so without std::move the strings
  // would be copied.
  return std::move(handler.fields);
}

}  // namespace pdf
