// One PDF opened with MuPDF through the host's input stream, never by path,
// with every allocation of the library counted against a budget. MuPDF's
// errors (its longjmp-based fz_try) stay inside this file: each call either
// answers or throws a kit::ReaderError with the failure's code.
#ifndef SECTEX_PDF_PDF_DOCUMENT_H
#define SECTEX_PDF_PDF_DOCUMENT_H

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "readers/common/host_cancel.h"
#include "readers/common/stream_source.h"
#include "readers/pdf/page_text.h"
#include "readers/pdf/structure_tree.h"

struct fz_context;
struct fz_document;
struct fz_stream;

namespace pdf {

struct OutlineItem {
  int level = 0;  // 0 the top
  std::string title;
  Destination destination;
};

// A link annotation: its area and either an address or a place in the document.
struct PageLink {
  Box area;
  std::string uri;  // empty for an internal link
  Destination destination;
};

// Why a page's run was stopped before its end.
enum class PageStop { kNone, kCancelled, kOverTime };

class PdfDocument {
 public:
  // Opens the document; memoryBudget bounds what the library may hold at
  // once. Throws kit::ReaderError.
  PdfDocument(kit::InputStream &input, uint64_t memoryBudget);
  ~PdfDocument();
  PdfDocument(const PdfDocument &) = delete;
  PdfDocument &operator=(const PdfDocument &) = delete;

  // Whether the library asked for a block no budget could give: a stream
  // that inflates like a bomb, which the library may have skipped.
  bool OverBudget() const;
  // The host's cancel, asked while a page runs as well as between pages.
  void WatchCancel(const kit::HostCancel *cancel);
  bool NeedsPassword();
  // Whether password opens the document.
  bool Authenticate(const std::string &password);
  bool Repaired();
  int32_t PageCount();
  std::vector<OutlineItem> Outline();
  std::vector<PageLink> Links(int32_t page);
  // The page's lines as the library groups them, each font name numbered;
  // characters inside one of links' areas carry its name id. A cancel while
  // the page runs throws SX_RERR_IO; a page past kPageTimeBudget is cut short.
  PageText Text(int32_t page, const std::vector<std::pair<Box, int32_t>> &links);
  // An entry of the information dictionary ("Title", "Author", ...), or
  // the catalogue's "Lang"; empty when absent.
  std::string Info(const char *key);
  std::string Language();
  // The catalogue's XMP packet, inflated; empty when there is none. False
  // (and packet empty) when it is larger than kMaxXmpBytes.
  bool Xmp(std::string &packet);
  // Reads the structure tree's headings and tables; whether it has headings
  // whose text the pages show.
  bool ReadStructureTree(int32_t pages);
  // The structure tree's table cells; a page's spans name them by index.
  const std::vector<CellMark> &Cells() const;
  bool HasCells(int32_t page) const;

  struct StreamState;
  struct Budget;

 private:
  template <typename Body>
  void Call(Body &&body);
  [[noreturn]] void ThrowCaught();
  void Close();
  Destination Resolve(const char *uri);
  bool TryResolve(const char *uri, Destination *place);
  // The page's number from 0, -1 when the library cannot tell.
  int32_t PageNumber(int chapter, int page);

  std::unique_ptr<Budget> budget_;
  std::unique_ptr<StreamState> state_;
  fz_context *ctx_ = nullptr;
  fz_stream *stream_ = nullptr;
  fz_document *doc_ = nullptr;
  std::map<std::string, uint32_t, std::less<>> fonts_;
  StructureMarks marks_;
  const kit::HostCancel *cancel_ = nullptr;
};

}  // namespace pdf

#endif
