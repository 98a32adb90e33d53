#include "readers/epub/book.h"

#include <algorithm>
#include <optional>

#include "readers/common/part_parse.h"
#include "readers/common/reader_error.h"
#include "readers/common/xml_parser.h"
#include "readers/epub/book_paths.h"
#include "readers/epub/heading_probe.h"
#include "readers/epub/package_document.h"
#include "readers/epub/page_scan.h"
#include "readers/epub/table_of_contents.h"

namespace epub {
namespace {

constexpr int kMaxLevel = 6;
constexpr std::string_view kContainer = "META-INF/container.xml";
constexpr std::string_view kEncryption = "META-INF/encryption.xml";

// A part of the book's own XML (container, package document, NCX): these
// often carry a plain DOCTYPE, which is let through; entities stay refused.
void ParseBookPart(const kit::Package &package, zip_uint64_t entry, kit::XmlHandler &handler) {
  kit::PartCursor cursor(package, entry);
  kit::XmlParser parser(handler);
  parser.AllowPlainDoctype();
  kit::ParseWhole(cursor, parser);
}

struct ResolvedItem {
  std::string path;
  const ManifestItem *item;
};

bool HasProperty(const std::string &list, std::string_view property) {
  size_t at = 0;
  while (at < list.size()) {
    const size_t end = std::min(list.find(' ', at), list.size());
    if (std::string_view(list).substr(at, end - at) == property) return true;
    at = end + 1;
  }
  return false;
}

// The table of contents' file: the navigation document, else the NCX the
// spine names, else any NCX of the manifest.
const ResolvedItem *TocFile(const PackageDocument &document, const std::map<std::string, ResolvedItem> &items,
                            bool &isNav) {
  for (const auto &[id, resolved] : items) {
    if (HasProperty(resolved.item->properties, "nav")) {
      isNav = true;
      return &resolved;
    }
  }
  isNav = false;
  const auto named = items.find(document.ncxId);
  if (named != items.end()) return &named->second;
  for (const auto &[id, resolved] : items) {
    if (resolved.item->mediaType == "application/x-dtbncx+xml") return &resolved;
  }
  return nullptr;
}

std::vector<TocEntry> ReadToc(const kit::Package &package, const ResolvedItem &file, bool isNav,
                              uint64_t maxPartBytes) {
  const auto entry = package.Find(file.path);
  if (!entry) return {};
  if (isNav) return ReadNavDocument(ReadWholePart(package, *entry, maxPartBytes));
  NcxReader ncx;
  ParseBookPart(package, *entry, ncx);
  return std::move(ncx.entries());
}

// Turns the table of contents into outline entries and their places in the
// spine.
void PlanOutline(const std::vector<TocEntry> &toc, std::string_view tocFolder, Book &book) {
  for (const TocEntry &entry : toc) {
    const BookLink link = ResolveHref(tocFolder, entry.href);
    if (link.kind != BookLink::Kind::kInside || entry.href.empty()) continue;
    const auto item = book.spineIndex.find(link.path);
    if (item == book.spineIndex.end()) continue;
    auto &selects = book.selects[item->second];
    if (selects.count(link.fragment) != 0) continue;  // one paragraph is one heading
    book.outline.push_back(
        OutlineItem{static_cast<uint32_t>(std::min(entry.depth, kMaxLevel - 1)), entry.text});
    selects.emplace(link.fragment, static_cast<uint32_t>(book.outline.size()));
  }
}

// Whether the book's headings make its sections: every entry of the table
// of contents lands on a heading whose level is always the entry's (from 1)
// plus the same step. They lead, shifted by that step; else the outline
// leads.
void ChooseSections(const std::vector<std::pair<int, int>> &entryAndHeading, Book &book) {
  if (entryAndHeading.empty()) return;
  const int step = entryAndHeading.front().second - entryAndHeading.front().first;
  for (const auto &[entry, heading] : entryAndHeading) {
    if (heading == 0 || heading - entry != step) {
      book.outlineLeads = true;
      return;
    }
  }
  // Never below their own levels: a book that links no top entry (a part
  // title without a page) still has its h1 chapters as sections.
  book.headingShift = std::max(step, 0);
  book.outline.clear();
  for (auto &selects : book.selects) selects.clear();
}

// One pass over every content document before the stream: which places
// links lead to, which ids several documents share, and which headings the
// outline's entries land on.
void ScanPages(const kit::Package &package, uint64_t maxPartBytes, Book &book) {
  std::vector<std::pair<int, int>> entryAndHeading;
  book.linked.resize(book.spine.size());
  book.startLinked.assign(book.spine.size(), false);
  std::map<std::string, uint32_t, std::less<>> documentsWithId;
  for (size_t i = 0; i < book.spine.size(); ++i) {
    const std::string html = ReadWholePart(package, book.spine[i].entry, maxPartBytes);
    PageScan scan = ScanPage(html);
    std::sort(scan.ids.begin(), scan.ids.end());
    scan.ids.erase(std::unique(scan.ids.begin(), scan.ids.end()), scan.ids.end());
    for (const std::string &id : scan.ids) ++documentsWithId[id];
    const std::string_view folder = FolderOf(book.spine[i].path);
    for (const std::string &href : scan.hrefs) {
      const BookLink link = ResolveHref(folder, href, book.spine[i].path);
      if (link.kind != BookLink::Kind::kInside) continue;
      const auto target = book.spineIndex.find(link.path);
      if (target == book.spineIndex.end()) continue;
      if (link.fragment.empty()) {
        book.startLinked[target->second] = true;
      } else {
        book.linked[target->second].insert(link.fragment);
      }
    }
    for (const auto &[fragment, number] : book.selects[i]) {
      entryAndHeading.emplace_back(static_cast<int>(book.outline[number - 1].level) + 1,
                                   HeadingLevelAt(html, fragment));
    }
  }
  ChooseSections(entryAndHeading, book);
  for (const auto &[id, count] : documentsWithId) {
    if (count > 1) book.sharedIds.insert(id);
  }
}

}  // namespace

std::string TargetName(const Book &book, size_t item, std::string_view id) {
  const std::string &path = book.spine[item].path;
  const size_t slash = path.rfind('/');
  const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
  if (id.empty()) return file;
  if (book.sharedIds.count(id) == 0) return std::string(id);
  return file.substr(0, file.rfind('.')) + "-" + std::string(id);
}

std::string ReadWholePart(const kit::Package &package, zip_uint64_t entry, uint64_t max) {
  kit::PartReader part(package, entry);
  if (part.declaredSize() > max) throw kit::ReaderError(SX_RERR_INPUT_TOO_LARGE);
  std::string bytes(static_cast<size_t>(part.declaredSize()), '\0');
  size_t filled = 0;
  while (filled < bytes.size()) {
    const size_t got = part.Read(bytes.data() + filled, bytes.size() - filled);
    if (got == 0) break;
    filled += got;
  }
  bytes.resize(filled);
  return bytes;
}

Book ReadBook(const kit::Package &package, kit::DocumentProperties &properties, uint64_t maxPartBytes) {
  const auto container = package.Find(kContainer);
  if (!container) throw kit::ReaderError(SX_RERR_NO_CONTAINER);
  ContainerReader rootfile;
  ParseBookPart(package, *container, rootfile);
  const BookLink packageLink = ResolveHref("", rootfile.rootfile());
  if (packageLink.kind == BookLink::Kind::kEscapes) throw kit::ReaderError(SX_RERR_PATH_ESCAPES);
  const auto packageEntry = packageLink.kind == BookLink::Kind::kInside && !packageLink.path.empty()
                                ? package.Find(packageLink.path)
                                : std::nullopt;
  if (!packageEntry) throw kit::ReaderError(SX_RERR_NO_PACKAGE_DOC);

  PackageDocument document;
  PackageReader reader(document, properties);
  ParseBookPart(package, *packageEntry, reader);
  const std::string_view folder = FolderOf(packageLink.path);

  std::map<std::string, ResolvedItem> items;
  for (const auto &[id, item] : document.manifest) {
    const BookLink link = ResolveHref(folder, item.href);
    if (link.kind == BookLink::Kind::kEscapes) throw kit::ReaderError(SX_RERR_PATH_ESCAPES);
    if (link.kind == BookLink::Kind::kInside) items.emplace(id, ResolvedItem{link.path, &item});
  }

  Book book;
  book.prepaginated = document.prepaginated;
  bool isNav = false;
  const ResolvedItem *tocFile = TocFile(document, items, isNav);
  std::optional<SpineItem> skippedNav;
  for (const bool linear : {true, false}) {
    for (const SpineRef &ref : document.spine) {
      if (ref.linear != linear) continue;
      const auto found = items.find(ref.idref);
      if (found == items.end()) {
        throw kit::ReaderError(document.manifest.count(ref.idref) ? SX_RERR_SPINE_FILE
                                                                  : SX_RERR_SPINE_NOT_LISTED);
      }
      const auto entry = package.Find(found->second.path);
      if (!entry) throw kit::ReaderError(SX_RERR_SPINE_FILE);
      // The navigation document is the outline, not a page of the text.
      if (isNav && &found->second == tocFile) {
        skippedNav = SpineItem{found->second.path, *entry};
        continue;
      }
      if (book.spineIndex.count(found->second.path) != 0) continue;
      book.spineIndex.emplace(found->second.path, book.spine.size());
      book.spine.push_back(SpineItem{found->second.path, *entry});
    }
  }
  // A book whose only page is its navigation document reads that page.
  if (book.spine.empty() && skippedNav) {
    book.spineIndex.emplace(skippedNav->path, 0);
    book.spine.push_back(*skippedNav);
  }
  if (book.spine.empty()) throw kit::ReaderError(SX_RERR_EMPTY_SPINE);

  if (const auto encryption = package.Find(kEncryption)) {
    EncryptionReader encrypted;
    ParseBookPart(package, *encryption, encrypted);
    for (const std::string &path : encrypted.encrypted()) {
      if (book.spineIndex.count(path) != 0 || (tocFile && tocFile->path == path)) {
        throw kit::ReaderError(SX_RERR_DRM);
      }
    }
    book.encrypted = encrypted.encrypted();
  }

  book.selects.resize(book.spine.size());
  if (tocFile) PlanOutline(ReadToc(package, *tocFile, isNav, maxPartBytes), FolderOf(tocFile->path), book);
  ScanPages(package, maxPartBytes, book);
  return book;
}

}  // namespace epub
