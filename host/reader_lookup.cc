#include "host/reader_lookup.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "host/text_content.h"
#include "host/zip_directory.h"
#include "sectex/export.h"

namespace sectex::host {
namespace {

// libzip reads the document's directory through the stream, at offsets of
// its own: the stream's position, which the reader starts from, stays.
struct StreamSource {
  const InputStream &stream;
  uint64_t position = 0;
  zip_error_t error{};
};

zip_int64_t StreamCallback(void *userdata, void *data, zip_uint64_t length, zip_source_cmd_t command) {
  auto &source = *static_cast<StreamSource *>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      source.position = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const int64_t got = source.stream.ReadAt(source.position, data, static_cast<size_t>(length));
      if (got < 0) {
        zip_error_set(&source.error, ZIP_ER_READ, 0);
        return -1;
      }
      source.position += static_cast<uint64_t>(got);
      return got;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      zip_stat_t *stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
      if (!stat) return -1;
      zip_stat_init(stat);
      stat->size = source.stream.size();
      stat->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_SEEK: {
      const zip_int64_t target =
          zip_source_seek_compute_offset(source.position, source.stream.size(), data, length, &source.error);
      if (target < 0) return -1;
      source.position = static_cast<uint64_t>(target);
      return 0;
    }
    case ZIP_SOURCE_TELL:
      return static_cast<zip_int64_t>(source.position);
    case ZIP_SOURCE_SUPPORTS:
      return ZIP_SOURCE_SUPPORTS_SEEKABLE;
    default:
      zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

bool StartsLikeZip(const InputStream &document) {
  char magic[4] = {};
  return document.ReadAt(0, magic, sizeof(magic)) == sizeof(magic) && std::memcmp(magic, "PK\3\4", 4) == 0;
}

bool ZipHolds(const InputStream &document, const char *entry) {
  if (const std::optional<bool> named = CentralDirectoryNames(document, entry)) return *named;
  StreamSource state{document};
  zip_error_init(&state.error);
  zip_error_t error;
  zip_error_init(&error);
  bool found = false;
  if (zip_source_t *source = zip_source_function_create(StreamCallback, &state, &error)) {
    if (zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error)) {
      found = zip_name_locate(archive, entry, 0) >= 0;
      zip_discard(archive);
    } else {
      zip_source_free(source);
    }
  }
  zip_error_fini(&error);
  zip_error_fini(&state.error);
  return found;
}

constexpr std::string_view kOdtMediaType = "application/vnd.oasis.opendocument.text";

uint32_t Le(const unsigned char *bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// OpenDocument packages begin with their mimetype entry, stored: its media
// type stands right after the first local header. Whether it names a text
// (text, template, master), or nothing when the first entry is no stored
// mimetype.
std::optional<bool> MimetypeNamesText(const InputStream &document) {
  unsigned char header[38] = {};
  if (document.ReadAt(0, header, sizeof(header)) != sizeof(header)) return std::nullopt;
  const uint32_t method = Le(header + 8, 2), size = Le(header + 18, 4);
  if (Le(header + 26, 2) != 8 || std::memcmp(header + 30, "mimetype", 8) != 0 || method != 0)
    return std::nullopt;
  std::string type(std::min<uint32_t>(size, 128), '\0');
  const int64_t got = document.ReadAt(38 + Le(header + 28, 2), type.data(), type.size());
  if (got != static_cast<int64_t>(type.size())) return std::nullopt;
  return type.rfind(kOdtMediaType, 0) == 0;
}

// The first bytes of an entry (at most max), empty when there is none.
std::string EntryHead(zip_t *archive, const char *entry, size_t max) {
  std::string bytes;
  zip_file_t *file = zip_fopen(archive, entry, 0);
  if (!file) return bytes;
  bytes.resize(max);
  const zip_int64_t got = zip_fread(file, bytes.data(), max);
  zip_fclose(file);
  bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return bytes;
}

// A package without a leading stored mimetype (libzip reads its entries): a
// mimetype entry elsewhere, else the manifest, names the text media type.
bool PackageNamesText(const InputStream &document) {
  StreamSource state{document};
  zip_error_init(&state.error);
  zip_error_t error;
  zip_error_init(&error);
  bool text = false;
  if (zip_source_t *source = zip_source_function_create(StreamCallback, &state, &error)) {
    if (zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error)) {
      const std::string mimetype = EntryHead(archive, "mimetype", 128);
      if (!mimetype.empty()) {
        text = mimetype.rfind(kOdtMediaType, 0) == 0;
      } else {
        const std::string manifest = EntryHead(archive, "META-INF/manifest.xml", 4096);
        text = manifest.find(std::string("media-type=\"").append(kOdtMediaType)) != std::string::npos;
      }
      zip_discard(archive);
    } else {
      zip_source_free(source);
    }
  }
  zip_error_fini(&error);
  zip_error_fini(&state.error);
  return text;
}

constexpr std::string_view kEpubMediaType = "application/epub+zip";

// The first bytes of the mimetype entry wherever the archive holds it.
std::string MimetypeEntryHead(const InputStream &document) {
  StreamSource state{document};
  zip_error_init(&state.error);
  zip_error_t error;
  zip_error_init(&error);
  std::string head;
  if (zip_source_t *source = zip_source_function_create(StreamCallback, &state, &error)) {
    if (zip_t *archive = zip_open_from_source(source, ZIP_RDONLY, &error)) {
      head = EntryHead(archive, "mimetype", 128);
      zip_discard(archive);
    } else {
      zip_source_free(source);
    }
  }
  zip_error_fini(&error);
  zip_error_fini(&state.error);
  return head;
}

// A book: a leading stored mimetype entry of the EPUB media type, or (as
// some books lack or misplace that entry) a META-INF/container.xml.
bool IsEpub(const InputStream &document) {
  unsigned char header[30 + 8 + 20] = {};
  if (document.ReadAt(0, header, sizeof(header)) == sizeof(header) && Le(header + 26, 2) == 8 &&
      Le(header + 28, 2) == 0 && std::memcmp(header + 30, "mimetype", 8) == 0 && Le(header + 8, 2) == 0 &&
      std::memcmp(header + 38, kEpubMediaType.data(), kEpubMediaType.size()) == 0) {
    return true;
  }
  if (ZipHolds(document, "META-INF/container.xml")) return true;
  return MimetypeEntryHead(document).rfind(kEpubMediaType, 0) == 0;
}

// A flat OpenDocument text: an XML file whose root is office:document with
// the text media type (office:mimetype), within its first bytes.
bool IsFlatOdt(const InputStream &document) {
  std::string head(4096, '\0');
  const int64_t got = document.ReadAt(0, head.data(), head.size());
  if (got <= 0) return false;
  head.resize(static_cast<size_t>(got));
  const size_t root = head.find("<office:document ");
  if (root == std::string::npos) return false;
  const size_t type = head.find(std::string("office:mimetype=\"").append(kOdtMediaType), root);
  return type != std::string::npos && head.find('>', root) > type;
}

// A PDF: its signature within the first kilobyte (some writers put bytes before it).
bool StartsLikePdf(const InputStream &document) {
  std::string head(1024, '\0');
  const int64_t got = document.ReadAt(0, head.data(), head.size());
  if (got <= 0) return false;
  head.resize(static_cast<size_t>(got));
  return head.find("%PDF-") != std::string::npos;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
           return p == static_cast<char>(std::tolower(static_cast<unsigned char>(t)));
         });
}

// Leaves out blanks, comments and processing instructions (an XML declaration).
std::string_view SkipProlog(std::string_view head) {
  for (;;) {
    const size_t start = head.find_first_not_of(" \t\r\n\f");
    if (start == std::string_view::npos) return {};
    head.remove_prefix(start);
    const std::string_view close = head.starts_with("<!--") ? "-->" : head.starts_with("<?") ? "?>" : "";
    if (close.empty()) return head;
    const size_t end = head.find(close);
    if (end == std::string_view::npos) return {};
    head.remove_prefix(end + close.size());
  }
}

// A web page: after a byte order mark, blanks and comments (an XHTML page:
// its XML declaration), an HTML doctype or the html root element.
bool IsWebPage(const InputStream &document) {
  std::string head(1024, '\0');
  const int64_t got = document.ReadAt(0, head.data(), head.size());
  if (got <= 0) return false;
  head.resize(static_cast<size_t>(got));
  std::string_view text(head);
  std::string narrow;
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  } else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
    // UTF-16: the markup is ASCII, one byte of each pair.
    for (size_t i = text[0] == '\xFF' ? 2 : 3; i < text.size(); i += 2) narrow += text[i];
    text = narrow;
  }
  text = SkipProlog(text);
  if (StartsWithNoCase(text, "<!doctype html")) return true;
  if (!StartsWithNoCase(text, "<html")) return false;
  const char after = text.size() > 5 ? text[5] : '>';
  return after == '>' || after == '/' || std::isspace(static_cast<unsigned char>(after));
}

uint32_t FormatByContent(const InputStream &document) {
  if (!StartsLikeZip(document)) {
    if (IsWebPage(document)) return SX_FORMAT_HTML;
    if (StartsLikePdf(document)) return SX_FORMAT_PDF;
    return IsFlatOdt(document) ? SX_FORMAT_ODT : SX_FORMAT_UNKNOWN;
  }
  if (ZipHolds(document, "word/document.xml")) return SX_FORMAT_DOCX;
  if (IsEpub(document)) return SX_FORMAT_EPUB;
  if (const std::optional<bool> text = MimetypeNamesText(document)) {
    return *text && ZipHolds(document, "content.xml") ? SX_FORMAT_ODT : SX_FORMAT_UNKNOWN;
  }
  if (ZipHolds(document, "content.xml") && PackageNamesText(document)) return SX_FORMAT_ODT;
  return SX_FORMAT_UNKNOWN;
}

}  // namespace

uint32_t FormatByExtension(const std::filesystem::path &name) {
  std::string extension = name.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".docx" || extension == ".docm" || extension == ".dotx") return SX_FORMAT_DOCX;
  if (extension == ".odt" || extension == ".ott" || extension == ".fodt") return SX_FORMAT_ODT;
  if (extension == ".html" || extension == ".htm" || extension == ".xhtml") return SX_FORMAT_HTML;
  if (extension == ".epub") return SX_FORMAT_EPUB;
  if (extension == ".md" || extension == ".markdown") return SX_FORMAT_MARKDOWN;
  if (extension == ".pdf") return SX_FORMAT_PDF;
  if (extension == ".txt" || extension == ".text") return SX_FORMAT_TEXT;
  return SX_FORMAT_UNKNOWN;
}

uint32_t DetectFormat(const InputStream &document, const std::filesystem::path &name) {
  const uint32_t byContent = FormatByContent(document);
  if (byContent != SX_FORMAT_UNKNOWN) return byContent;
  const uint32_t byName = FormatByExtension(name);
  if (byName != SX_FORMAT_UNKNOWN) return byName;
  // Text is what is left: after the extensions, so that a damaged file
  // named for its format goes to that format's reader, which says why.
  return LooksLikeText(document) ? SX_FORMAT_TEXT : SX_FORMAT_UNKNOWN;
}

bool ReaderFor(uint32_t format, const std::filesystem::path &moduleDirectory, ReaderChoice &choice) {
  const char *module = nullptr;
  switch (format) {
    case SX_FORMAT_DOCX:
      module = "docxread.so";
      break;
    case SX_FORMAT_ODT:
      module = "odtread.so";
      break;
    case SX_FORMAT_HTML:
      module = "htmlread.so";
      break;
    case SX_FORMAT_EPUB:
      module = "epubread.so";
      break;
    case SX_FORMAT_MARKDOWN:
      module = "mdread.so";
      break;
    case SX_FORMAT_TEXT:
      module = "textread.so";
      break;
    case SX_FORMAT_PDF:
      module = "pdfread.so";
      break;
    default:
      return false;
  }
  choice.modulePath = (moduleDirectory / module).string();
  choice.entryName = SX_READER_ENTRY_NAME;
  return true;
}

}  // namespace sectex::host
