/*
 * Builds the link bar of a section page and works out which section file holds each link target.
 * Both functions read the job's list of sections: the bar needs only the neighbours of one index,
 * while the target map sorts the files by their start anchors and searches that order. No state is
 * kept between calls.
 */
#include "host/navigation.h"

#include <algorithm>
#include <map>

#include "host/escape.h"
#include "host/tidy_title.h"

namespace sectex::host {
namespace {

// A title that is empty after tidying becomes the section's number, such as "Section 4", so a link
// still has text.
std::string TitleOf(const SectionInfo &section) {
  std::string title = TidyTitle(section.title);
  return title.empty() ? "Section " + std::to_string(section.number) : title;
}

}  // namespace

std::string NavigationBar(OutputKind kind, const std::vector<SectionInfo> &sections, size_t index,
                          const std::string &indexFile) {
  const SectionInfo *previous = index > 0 ? &sections[index - 1] : nullptr;
  const SectionInfo *next = index + 1 < sections.size() ? &sections[index + 1] : nullptr;
  if (kind == OutputKind::kHtml) {
    std::string bar =
        "<nav class=\"pages\"><a rel=\"index\" href=\"" + EscapeMarkup(indexFile) + "\">Contents</a>";
    if (previous)
      bar += " <a rel=\"prev\" href=\"" + EscapeMarkup(previous->file) + "\">&#8592; " +
             EscapeMarkup(TitleOf(*previous)) + "</a>";
    if (next)
      bar += " <a rel=\"next\" href=\"" + EscapeMarkup(next->file) + "\">" + EscapeMarkup(TitleOf(*next)) +
             " &#8594;</a>";
    return bar + "</nav>\n";
  }
  if (kind == OutputKind::kMarkdown) {
    std::string bar = "[Contents](" + indexFile + ")";
    if (previous) bar += " · [← " + EscapeMarkdownText(TitleOf(*previous)) + "](" + previous->file + ")";
    if (next) bar += " · [" + EscapeMarkdownText(TitleOf(*next)) + " →](" + next->file + ")";
    return bar + "\n\n";
  }
  return {};
}

std::unordered_map<int32_t, std::string> TargetFiles(const std::vector<LinkTarget> &targets,
                                                     const std::vector<SectionInfo> &sections) {
  std::map<int32_t, const std::string *> fileOfAnchor;  // by the anchor a file starts at
  for (const SectionInfo &section : sections) fileOfAnchor[section.anchor] = &section.file;  // the last wins
  std::unordered_map<int32_t, std::string> files;
  for (const LinkTarget &target : targets) {
    // The heading anchor is the sub-section the target lies in: the file
    // that starts at or before it, and not before its section.
    auto found = fileOfAnchor.upper_bound(std::max(target.headingAnchor, target.sectionAnchor));
    // The search gives the first file that starts after the anchor: with files at 0, 5 and 9,
    // anchor 7 finds 9, and the step back gives 5. At begin there is no file to step back to.
    if (found == fileOfAnchor.begin()) continue;
    --found;
    // With files at 0 and 9 and a target in section 5, the step back lands on 0, an earlier
    // section, so the target gets no entry.
    if (found->first < target.sectionAnchor) continue;
    // An id that several targets list keeps the file of the first, since emplace does not
    // overwrite.
    for (int32_t id : target.ids) files.emplace(id, *found->second);
  }
  return files;
}

}  // namespace sectex::host
