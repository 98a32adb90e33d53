// The section index: the anchor table (positions in the spooled stream where
// a renderable piece begins) and the section table (top-level sections with
// their deeper headings), each heading titled by rendering its paragraph
// through the converter into memory.
#include "module/analysis/section_index.h"

#include <cstring>

#include "module/analysis/format_state.h"
#include "module/analysis/paragraph_notes.h"
#include "module/intake/page_spool.h"
#include "module/interface/host_access.h"
#include "module/output/section_rendering.h"

namespace sectex {
namespace {

constexpr int32_t kAnchorStep = 10;
constexpr int32_t kSectionStep = 5;
constexpr int32_t kSubSectionStep = 3;
constexpr uint32_t kNoBound = 0x7fffffff;
constexpr int32_t kHeaderAfterToken = 5;
constexpr char kTitleStripSet[] = "\n\r\t";

// The link targets recorded in the heading's paragraph point at the new anchor.
void AttachPendingLinkTargets(ExportJob *job, bool sectionToo) {
  if (!(job->linkFlags & kLinkTargetsToAnchor)) return;
  job->linkFlags &= ~kLinkTargetsToAnchor;
  if (!job->linkTargets) return;
  const int32_t anchor = job->anchorCount - 1;
  const int32_t pending =
      job->pendingLinkTargets < job->linkTargetCount ? job->pendingLinkTargets : job->linkTargetCount;
  for (int32_t i = job->linkTargetCount - pending; i < job->linkTargetCount; ++i) {
    if (sectionToo) job->linkTargets[i].sectionAnchor = anchor;
    job->linkTargets[i].headingAnchor = anchor;
  }
}

// The first anchor lies at the document's start even when text comes before
// the first heading; the section's reserved words tell the host where the
// heading's paragraph begins (page, offset), so that it can keep that text
// apart. They stay 0 when the heading is the document's start.
void RecordOpeningText(const ExportJob *job, SectionEntry &section, int32_t anchor) {
  if (anchor != 0) return;
  section.reserved[0] = static_cast<uint32_t>(job->pageIndex);
  section.reserved[1] = static_cast<uint32_t>(job->segmentStart);
}

const OutlineEntry *SelectedOutlineEntry(const ExportJob *job) {
  const int32_t index = job->currentOutlineEntry;
  if (!job->outlineEntries || index < 0 || index >= job->outlineCount) return nullptr;
  return &job->outlineEntries[index];
}

}  // namespace

int32_t AddAnchor(ExportJob *job, int32_t page, int32_t offset) {
  if (job->anchorCount >= job->anchorCapacity &&
      !GrowTable(job, job->anchors, job->anchorCapacity, kAnchorStep)) {
    return 0;
  }
  AnchorEntry &anchor = job->anchors[job->anchorCount];
  anchor = AnchorEntry{};
  if (job->anchorCount == 0) {
    // The first anchor is the document's start, with the first paragraph's formatting.
    anchor.flags = job->snapshotFlags;
    anchor.fontId = job->snapshotFontId;
    anchor.fontSize = job->snapshotFontSize;
    anchor.formatByte = job->snapshotFormatByte;
  } else {
    anchor.page = page;
    anchor.offset = offset;
    anchor.flags = AnchorFlags(job->format);
    anchor.fontId = job->paragraphStartFontId;
    anchor.fontSize = job->paragraphStartFontSize;
    anchor.formatByte = job->format.paragraphFormatByte;
  }
  anchor.level = job->headingLevel;
  job->anchorCount += 1;
  return 1;
}

int32_t StartSection(ExportJob *job, int32_t noAnchor, int32_t untitled) {
  if (job->sectionCount >= job->sectionCapacity &&
      !GrowTable(job, job->sections, job->sectionCapacity, kSectionStep)) {
    return 0;
  }
  const int32_t index = job->sectionCount;
  job->sections[index] = SectionEntry{};
  job->subSectionCapacity = 0;
  if (noAnchor) {
    job->sections[index].firstAnchor = -1;
  } else {
    const int32_t anchor = job->anchorCount;
    job->sections[index].firstAnchor = anchor;
    if (!AddAnchor(job, job->pageIndex, job->segmentStart)) return 0;
    MoveParagraphNotesToAnchor(job);
    if (untitled) {
      job->anchors[anchor].titleEnd = job->tokenOffset + kHeaderAfterToken;
    } else {
      RecordOpeningText(job, job->sections[index], anchor);
      char *title = nullptr;
      int32_t titleLength = 0;
      if (!ExtractTitle(job, &title, &titleLength, anchor, nullptr)) return 0;
      job->sections[index].title = title;
      job->sections[index].titleLength = titleLength;
    }
  }
  job->sectionCount += 1;
  AttachPendingLinkTargets(job, true);
  return 1;
}

int32_t AddSubSection(ExportJob *job, int32_t level) {
  const int32_t page = job->pageIndex;
  const int32_t offset = job->segmentStart;
  bool stateCleared = false;
  FormatState kept{};
  if (!job->sections) {
    if (!StartSection(job, 0, 1)) return 0;
    // A sub-section before any section: its anchor carries no formatting.
    kept = job->format;
    job->format = FormatState{};
    stateCleared = true;
  }
  auto finish = [&](int32_t result) {
    if (stateCleared) job->format = kept;
    return result;
  };

  SectionEntry *section = &job->sections[job->sectionCount - 1];
  if (section->subCount >= job->subSectionCapacity &&
      !GrowTable(job, section->subEntries, job->subSectionCapacity, kSubSectionStep)) {
    return finish(0);
  }
  const int32_t anchor = job->anchorCount;
  if (!AddAnchor(job, page, offset)) return finish(0);
  MoveParagraphNotesToAnchor(job);
  char *title = nullptr;
  int32_t titleLength = 0;
  if (!ExtractTitle(job, &title, &titleLength, anchor, nullptr)) return finish(0);

  section = &job->sections[job->sectionCount - 1];
  SubSectionEntry &entry = section->subEntries[section->subCount];
  entry = SubSectionEntry{};
  entry.level = level;
  entry.anchor = anchor;
  entry.title = title;
  entry.titleLength = titleLength;
  section->subCount += 1;
  finish(1);
  AttachPendingLinkTargets(job, false);
  return 1;
}

int32_t ExtractTitle(ExportJob *job, char **title, int32_t *titleLength, int32_t anchor,
                     const AnchorEntry *start) {
  *title = nullptr;
  *titleLength = 0;
  if (anchor < 0 || anchor >= job->anchorCount) return 0;
  const AnchorEntry &source = job->anchors[anchor];

  AnchorEntry from{};
  if (start) {
    from.page = start->page;
    from.offset = start->offset;
    from.thirdWord = start->thirdWord;
  } else {
    from.page = job->pageIndex;
    from.offset = job->segmentStart;
  }
  from.flags = source.flags;
  from.fontId = source.fontId;
  from.fontSize = source.fontSize;
  from.level = job->headingLevel;

  AnchorEntry to{};
  to.page = job->pageIndex;
  to.offset = job->tokenOffset + kHeaderAfterToken;
  to.thirdWord = kNoBound;

  job->anchors[anchor].titleEnd = job->sectionCount != 0 ? to.offset : 0;

  CollectPair collected{nullptr, 0};
  job->collectMode = 1;
  job->collectFailed = 0;
  const int32_t rendered = RenderRange(job, &from, &to, &collected, 1, 1, 1);
  // The pair lives on this stack frame: no later write may reach it.
  job->collectMode = 0;
  job->collectTarget = nullptr;
  job->collectCapacity = 0;
  // A title that lost text to a failed growth is a failed title.
  if (!rendered || job->collectFailed) {
    HostFree(job, collected.text);
    return 0;
  }

  const OutlineEntry *outline = SelectedOutlineEntry(job);
  if (!outline) {
    collected.length = StripChars(collected.text, collected.length, kTitleStripSet);
    // The collected buffer is always larger than its text.
    if (collected.text) collected.text[collected.length] = 0;
  } else {
    // A heading tagged by an outline entry takes the entry's text.
    if (collected.text) {
      HostFree(job, collected.text);
      const uint32_t length = outline->textLength;
      collected.text = length < UINT32_MAX ? static_cast<char *>(HostAlloc(job, length + 1)) : nullptr;
      if (!collected.text) {
        SetHostErrorCode(job, SX_ERR_MEMORY);
        job->currentOutlineEntry = -1;
        return 0;
      }
      if (length != 0) std::memcpy(collected.text, outline->text, length);
      collected.text[length] = 0;
      collected.length = static_cast<int32_t>(length);
    }
    job->currentOutlineEntry = -1;
  }
  *title = collected.text;
  *titleLength = collected.length;
  return 1;
}

int32_t StripChars(char *buffer, int32_t length, const char *set) {
  if (!buffer || length < 1) return 0;
  if (!set) return length;
  int32_t kept = 0;
  for (int32_t i = 0; i < length; ++i) {
    const char byte = buffer[i];
    if (byte == 0 || !std::strchr(set, byte)) buffer[kept++] = byte;
  }
  return kept;
}

int32_t FinishSectionIndex(ExportJob *job) {
  if (!job->sections) {
    // No heading was found: one untitled section covers the document.
    job->topSectionMade = 1;
    if (!StartSection(job, 1, 0)) return 0;
    job->sections[job->sectionCount - 1].firstAnchor = job->anchorCount;
    if (!AddAnchor(job, 0, 0)) return 0;
  }
  int32_t fill = 0;
  if (job->pageIndex < 0 || !SpoolFetchPage(job, job->pageIndex, &fill)) return 0;
  return AddAnchor(job, job->pageIndex, fill);
}

}  // namespace sectex
