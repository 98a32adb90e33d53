// Paragraph ends. Each one decides whether the paragraph just read is a
// heading, from (in this order of authority) an explicit level, the
// document's outline or the host's six heading descriptors, records it in the
// section index, and then closes the paragraph: counters reset, the next
// segment marked, the formatting state saved for a carried segment.
#include "module/analysis/heading_detection.h"

#include "module/analysis/format_state.h"
#include "module/analysis/paragraph_notes.h"
#include "module/analysis/section_index.h"
#include "module/analysis/token_fit.h"
#include "module/interface/lifecycle.h"

namespace sectex {
namespace {

constexpr uint32_t kNeverHeadingStyle = 1;
constexpr int32_t kLevels = 6;

const HeadingSettings kNoSettings{};

const HeadingSettings &Settings(const ExportJob *job) {
  return job->headingSettings ? *job->headingSettings : kNoSettings;
}

bool IsAllZero(const HeadingDescriptor &d) {
  return d.minChars == 0 && d.maxChars == 0 && d.minSize == 0 && d.maxSize == 0 && d.needAttribute1 == 0 &&
         d.needAttribute2 == 0 && d.needAttribute4 == 0 && d.needParagraphFlag == 0 &&
         d.noSpecialChars == 0 && d.reserved == 0 && d.styleId1 == 0 && d.styleId2 == 0;
}

// The level of the outline entry that tagged this paragraph, 0 for none.
int32_t TaggedOutlineLevel(const ExportJob *job) {
  const int32_t index = job->currentOutlineEntry;
  if (!job->outlineEntries || index < 0 || index >= job->outlineCount) return 0;
  return job->outlineEntries[index].level;
}

// Level 1 to 6 from the outline, or from the descriptors when the document
// has no outline; 0 when the paragraph is body text.
int32_t DetectedLevel(const ExportJob *job) {
  const bool hasOutline = job->outlineEntries != nullptr && job->outlineCount > 0;
  const int32_t tagged = TaggedOutlineLevel(job);
  const HeadingSettings &settings = Settings(job);
  for (int32_t level = 1; level <= kLevels; ++level) {
    if (hasOutline ? tagged == level : MatchHeadingDescriptor(job, settings.descriptor[level - 1]) != 0) {
      return level;
    }
  }
  return 0;
}

// The new section's anchors for the link target recorded in its heading.
void AnchorHeadingLinkTarget(ExportJob *job) {
  if (!job->linkTargetInParagraph || job->sectionCount == 0 || !job->linkTargets ||
      job->linkTargetCount < 1) {
    return;
  }
  const SectionEntry &section = job->sections[job->sectionCount - 1];
  LinkTargetEntry &target = job->linkTargets[job->linkTargetCount - 1];
  target.sectionAnchor = section.firstAnchor;
  target.headingAnchor =
      section.subCount > 0 ? section.subEntries[section.subCount - 1].anchor : section.firstAnchor;
}

// Records a heading of the given level: a section for level 1, else a sub-section.
bool RecordHeading(ExportJob *job, int32_t level) {
  job->headingLevel = level;
  // Every link target of the heading's paragraph lies in the new section or
  // sub-section, not only those that came before a heading style did: a
  // bookmark after the paragraph's outline level would point at the
  // previous section, and links to it would miss their file.
  if (job->pendingLinkTargets > 0) job->linkFlags |= kLinkTargetsToAnchor;
  if (level == 1) {
    job->topSectionMade = 1;
    return StartSection(job, 0, 0) != 0;
  }
  return AddSubSection(job, level) != 0;
}

// The heading decision; false when extending the section index failed.
bool DecideHeading(ExportJob *job) {
  FormatState &state = job->format;
  const HeadingSettings &settings = Settings(job);
  if (state.inRegion && !settings.headingsInRegions) return true;
  if ((job->styleFlags & kNeverHeadingStyle) ||
      (!settings.keepDetecting && state.styleLevelActive && state.outlineLevel == 0)) {
    return true;
  }

  if (state.outlineLevel > 0) {
    if (state.nestingDepth == -1) state.nestingDepth = 0;
    if (state.paragraphChars == 0) return true;  // an empty paragraph is no heading
    if (!settings.keepDetecting && job->detectedHeadingSeen) {
      // Explicit levels win: what the outline and the descriptors built goes.
      job->detectedHeadingSeen = 0;
      ReleaseSectionIndex(job);
    }
    if (!RecordHeading(job, state.outlineLevel)) return false;
    job->explicitHeadingSeen = 1;
    return true;
  }

  if ((!settings.keepDetecting && job->explicitHeadingSeen) || state.nestingDepth != 0) {
    if (state.nestingDepth == -1) state.nestingDepth = 0;
    return true;
  }

  const int32_t level = DetectedLevel(job);
  if (level != 0) {
    ApplyPendingFormat(job);
    if (!RecordHeading(job, level)) return false;
    if (level == 1) AnchorHeadingLinkTarget(job);
    job->detectedHeadingSeen = 1;
  }
  job->linkTargetInParagraph = 0;
  return true;
}

// The next segment starts right after the token that ended the paragraph.
void MarkNextSegment(ExportJob *job, uint8_t *token, int32_t size) {
  job->segmentPointer = token + size;
  job->segmentStart = job->tokenOffset + size;
  job->carryLength = static_cast<int32_t>(job->chunkEnd - job->segmentPointer);
  job->savedFormat = job->format;
}

// The processing every paragraph end shares; token null for the breaks.
int32_t EndParagraph(ExportJob *job, uint8_t *token, int32_t size) {
  FormatState &state = job->format;
  if (!job->snapshotTaken && (!state.inRegion || Settings(job).headingsInRegions)) TakeParagraphSnapshot(job);
  if (!DecideHeading(job)) return -1;
  state.specialChars = 0;
  state.paragraphChars = 0;
  if (!state.styleLevelActive) state.outlineLevel = 0;
  if (token) MarkNextSegment(job, token, size);
  ApplyPendingFormat(job);
  job->pendingLinkTargets = 0;
  MarkParagraphNotes(job);
  return size;
}

int32_t BreakHandler(ExportJob *job, uint8_t *token) {
  const int32_t size = FittedStep(job, token, TOKEN_HEADER);
  if (size < 0) return -1;
  if (EndParagraph(job, nullptr, size) < 0) return -1;
  MarkNextSegment(job, token, size);
  return size;
}

}  // namespace

int32_t ParagraphEndHandler(ExportJob *job, uint8_t *token) {
  if (!token) return EndParagraph(job, nullptr, TOKEN_HEADER);
  // A longer token than the format gives is stepped whole: nothing is
  // carried from inside it.
  const int32_t size = FittedStep(job, token, TOKEN_HEADER);
  if (size < 0) return -1;
  return EndParagraph(job, token, size);
}

int32_t BreakShortHandler(ExportJob *job, uint8_t *token) { return BreakHandler(job, token); }

int32_t BreakLongHandler(ExportJob *job, uint8_t *token) { return BreakHandler(job, token); }

int32_t MatchHeadingDescriptor(const ExportJob *job, const HeadingDescriptor *descriptor) {
  if (!descriptor || IsAllZero(*descriptor)) return 0;
  const FormatState &state = job->format;
  const HeadingDescriptor &d = *descriptor;
  if (state.paragraphChars < d.minChars || state.paragraphChars > d.maxChars) return 0;
  if (state.fontSize < d.minSize || state.fontSize > d.maxSize) return 0;
  if (d.needAttribute1 && !state.attribute1) return 0;
  if (d.needAttribute2 && !state.attribute2) return 0;
  if (d.needAttribute4 && !state.attribute4) return 0;
  if (d.needParagraphFlag && state.paragraphFlag == 0) return 0;
  if (d.noSpecialChars && state.specialChars != 0) return 0;
  if (d.styleId1 != -1 && d.styleId1 != state.styleId1) return 0;
  if (d.styleId2 != -1 && d.styleId2 != state.styleId2) return 0;
  return 1;
}

}  // namespace sectex
