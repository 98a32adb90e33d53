/*
 * Translates a job's options into the word tables and records that the modules read. The
 * JobRecords constructor merges the heading rules, fills the option words, then the reader's
 * record and the heading settings. Modules receive plain pointers into this object's members, so
 * it has to stay alive and in place while a job uses them.
 */
#include "host/module_options.h"

#include <climits>

namespace sectex::host {

// Gives 20 rules: two for titles, then for each of the six levels a capitalised, a small-letter
// and an "h" form, so level 2 has "Heading 2", "heading 2" and "h2".
std::vector<HeadingStyleRule> DefaultHeadingStyles() {
  std::vector<HeadingStyleRule> rules = {{"Title", 1}, {"title", 1}};
  for (int level = 1; level <= 6; ++level) {
    rules.push_back({"Heading " + std::to_string(level), level});
    rules.push_back({"heading " + std::to_string(level), level});
  }
  // The heading elements of web pages and books, which their readers send as styles.
  for (int level = 1; level <= 6; ++level) rules.push_back({"h" + std::to_string(level), level});
  return rules;
}

// Starts from the open descriptor and narrows it, so whatever is not set here keeps its open
// value; the lower limit of 1 character still holds beside the new upper limit of 120.
HeadingDescriptor DefaultTitleDescriptor() {
  HeadingDescriptor descriptor = OpenDescriptor();
  descriptor.maxChars = 120;
  descriptor.minSize = 16;
  descriptor.needAttribute1 = 1;
  return descriptor;
}

HeadingDescriptor OpenDescriptor() {
  HeadingDescriptor descriptor{};
  descriptor.minChars = 1;
  descriptor.maxChars = INT32_MAX;
  descriptor.minSize = 0;
  descriptor.maxSize = INT32_MAX;
  // The braces above have zeroed every field, so -1 has to be set explicitly for both style ids.
  descriptor.styleId1 = -1;
  descriptor.styleId2 = -1;
  return descriptor;
}

JobRecords::JobRecords(const ModuleOptions &options, const char *outputDir, const char *imagePrefix,
                       SxImageReport *imageReport) {
  std::vector<HeadingStyleRule> rules = options.headingStyles;
  if (options.defaultHeadings) {
    // The caller's own rules stay ahead of the defaults in the table.
    for (HeadingStyleRule &rule : DefaultHeadingStyles()) rules.push_back(std::move(rule));
  }
  // Sized once, before any pointer into it is handed out; growing it later would leave the modules
  // with a stale address.
  styles_.assign(rules.size() * SX_HEADING_STYLE_WORDS, 0);
  for (size_t i = 0; i < rules.size(); ++i) {
    // The table keeps the c_str() of this stored copy, so names_ must not move its strings as it
    // grows. Short strings keep their characters inside the object, and moving one would leave the
    // pointer dangling.
    const std::string &name = names_.emplace_back(rules[i].name);
    sx_word *style = &styles_[i * SX_HEADING_STYLE_WORDS];
    style[SX_HSTYLE_NAME] = reinterpret_cast<sx_word>(name.c_str());
    style[SX_HSTYLE_LENGTH] = static_cast<sx_word>(name.size());
    const int level = rules[i].level;
    // Each level has its own bit: level 3 is SX_HSTYLE_LEVEL1 shifted left by 2. A level outside 1
    // to 6, such as 0, marks the style as never a heading.
    style[SX_HSTYLE_FLAGS] = level >= 1 && level <= 6 ? static_cast<sx_word>(SX_HSTYLE_LEVEL1 << (level - 1))
                                                      : static_cast<sx_word>(SX_HSTYLE_NEVER);
  }

  sx_word *words = options_.data();
  words[SX_OPT_HEADING_STYLE_COUNT] = static_cast<sx_word>(rules.size());
  words[SX_OPT_HEADING_STYLES] = rules.empty() ? 0 : reinterpret_cast<sx_word>(styles_.data());
  // Going through uint32_t keeps the low 32 bits alone, so a negative value does not spread its
  // sign into the upper half of a 64-bit word.
  words[SX_OPT_PAGE_MEMORY_LIMIT] = static_cast<sx_word>(static_cast<uint32_t>(options.pageMemoryLimit));
  words[SX_OPT_AUTO_HYPERLINKS] = options.autoLinks ? 1 : 0;
  words[SX_OPT_DATE_FLAGS] = options.fixedDate ? SX_DATE_FIXED : 0;
  words[SX_OPT_TARGET_CHARSET] = options.targetCharset;
  words[SX_OPT_TARGET_CHARSET_SET] = 1;
  words[SX_OPT_FEATURE_FLAGS] = options.skipOutline ? SX_FEATURE_SKIP_OUTLINE : 0;
  // These three words hold the caller's pointers, not copies, so the strings and the report must
  // outlive the records.
  words[SX_OPT_OUTPUT_DIR] = reinterpret_cast<sx_word>(outputDir);
  words[SX_OPT_IMAGE_PREFIX] = reinterpret_cast<sx_word>(imagePrefix);
  words[SX_OPT_IMAGE_REPORT] = reinterpret_cast<sx_word>(imageReport);
  words[SX_OPT_EMBED_IMAGES] = options.embedImages ? 1 : 0;

  reader_.comments = options.comments ? 1 : 0;
  reader_.trackChanges = options.trackChanges;
  // Null stands for no charset given; otherwise the pointer leads to a copy in names_ and does not
  // depend on the caller's options.
  reader_.inputCharset =
      options.inputCharset.empty() ? nullptr : names_.emplace_back(options.inputCharset).c_str();
  reader_.maxParseMiB = options.maxParseMiB;
  reader_.mainContent = options.mainContent ? 1 : 0;
  reader_.textHeadings = options.textHeadings;
  reader_.password = options.password.empty() ? nullptr : names_.emplace_back(options.password).c_str();

  settings_.headingsInRegions = options.headingsInRegions ? 1 : 0;
  settings_.keepDetecting = options.keepDetecting ? 1 : 0;
  for (int level = 0; level < 6; ++level) {
    // A descriptor given by the caller wins. Without one, only index 0, the first level, gets a
    // default, and only with default headings on; the other levels get no pointer.
    if (options.descriptors[level]) {
      descriptors_[level] = *options.descriptors[level];
    } else if (level == 0 && options.defaultHeadings) {
      descriptors_[level] = DefaultTitleDescriptor();
    } else {
      continue;
    }
    settings_.descriptor[level] = &descriptors_[level];
  }
}

}  // namespace sectex::host
