/*
 * Checks the way from option text to the word records that modules read. A row found by
 * FindJobOption parses its value into JobSettings, and JobRecords lays out the module part of
 * those settings as an options record, an array of heading styles and a HeadingSettings record.
 * The tests read these back by slot, through helpers that copy what they need while the JobRecords
 * object is alive. Defaults, the order of user rules, refused values and the sources of passwords
 * are covered.
 */
#include "host/module_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "host/job_options.h"

namespace sectex::test {
namespace {

struct StyleWord {
  std::string name;
  sx_word flags;
};

// The names are copied into strings, so the returned list stays valid after the records are gone.
std::vector<StyleWord> Styles(host::JobRecords &records) {
  const sx_word *options = records.options();
  const auto *styles = reinterpret_cast<const sx_word *>(options[SX_OPT_HEADING_STYLES]);
  std::vector<StyleWord> list;
  for (sx_word i = 0; i < options[SX_OPT_HEADING_STYLE_COUNT]; ++i) {
    // The array is flat: style i starts at word i * SX_HEADING_STYLE_WORDS, and its name is held
    // as an address.
    const sx_word *style = styles + i * SX_HEADING_STYLE_WORDS;
    const char *name = reinterpret_cast<const char *>(style[SX_HSTYLE_NAME]);
    // The length word must agree with the terminating null, since a name can be read by either.
    EXPECT_EQ(std::strlen(name), style[SX_HSTYLE_LENGTH]);
    list.push_back({name, style[SX_HSTYLE_FLAGS]});
  }
  return list;
}

TEST(JobRecords, DefaultsServeWithoutAnyFlag) {
  host::JobRecords records(host::ModuleOptions{}, "/out/images", "images/");
  const std::vector<StyleWord> styles = Styles(records);
  // Title in two spellings makes 2, six heading levels in two spellings make 12, and h1 to h6 make
  // 6, so 20 in all. Level n in lower case sits at 2n + 1, which puts "heading 6" at 13 and "h1"
  // right after it.
  ASSERT_EQ(styles.size(), 20u);
  EXPECT_EQ(styles[0].name, "Title");
  EXPECT_EQ(styles[0].flags, static_cast<sx_word>(SX_HSTYLE_LEVEL1));
  EXPECT_EQ(styles[1].name, "title");
  EXPECT_EQ(styles[2].name, "Heading 1");
  EXPECT_EQ(styles[3].name, "heading 1");
  EXPECT_EQ(styles[13].name, "heading 6");
  EXPECT_EQ(styles[13].flags, static_cast<sx_word>(SX_HSTYLE_LEVEL6));
  EXPECT_EQ(styles[14].name, "h1");  // the heading elements of web pages
  EXPECT_EQ(styles[14].flags, static_cast<sx_word>(SX_HSTYLE_LEVEL1));
  EXPECT_EQ(styles[19].name, "h6");
  EXPECT_EQ(styles[19].flags, static_cast<sx_word>(SX_HSTYLE_LEVEL6));

  const sx_word *options = records.options();
  EXPECT_EQ(options[SX_OPT_AUTO_HYPERLINKS], 1u);
  EXPECT_EQ(options[SX_OPT_TARGET_CHARSET], static_cast<sx_word>(SX_CHARSET_UTF8));
  EXPECT_EQ(options[SX_OPT_TARGET_CHARSET_SET], 1u);
  EXPECT_EQ(options[SX_OPT_DATE_FLAGS], 0u);
  EXPECT_STREQ(reinterpret_cast<const char *>(options[SX_OPT_OUTPUT_DIR]), "/out/images");
  EXPECT_STREQ(reinterpret_cast<const char *>(options[SX_OPT_IMAGE_PREFIX]), "images/");

  const HeadingSettings *settings = records.settings();
  ASSERT_TRUE(settings->descriptor[0]);
  const HeadingDescriptor &title = *settings->descriptor[0];
  EXPECT_EQ(title.minChars, 1);
  EXPECT_EQ(title.maxChars, 120);
  EXPECT_EQ(title.minSize, 16);
  EXPECT_EQ(title.needAttribute1, 1);
  EXPECT_EQ(title.styleId1, -1);
  EXPECT_EQ(title.styleId2, -1);
  // Only level 1 has a default detection rule; a null pointer means that the level has none.
  for (int level = 1; level < 6; ++level) EXPECT_EQ(settings->descriptor[level], nullptr);
}

TEST(JobRecords, UserRulesComeFirstAndFlagsReachTheirWords) {
  host::ModuleOptions options;
  // Level 0 stands for a style that is never a heading and becomes SX_HSTYLE_NEVER below.
  options.headingStyles = {{"Chapter", 1}, {"Heading 1", 0}, {"Aside", 3}};
  // Descriptors are indexed from 0, so this one belongs to level 3.
  options.descriptors[2] = host::OpenDescriptor();
  options.defaultHeadings = true;
  options.autoLinks = false;
  options.fixedDate = true;
  options.skipOutline = true;
  options.keepDetecting = true;
  options.headingsInRegions = true;
  options.pageMemoryLimit = 4096;
  options.targetCharset = 1252;
  host::JobRecords records(options, nullptr, nullptr);
  const std::vector<StyleWord> styles = Styles(records);
  // The 3 user rules stand before the 20 defaults. Nothing is merged: the default "Heading 1"
  // stays in the list, so the order decides between the two.
  ASSERT_EQ(styles.size(), 23u);
  EXPECT_EQ(styles[0].name, "Chapter");
  EXPECT_EQ(styles[1].flags, static_cast<sx_word>(SX_HSTYLE_NEVER));  // wins over the default "Heading 1"
  EXPECT_EQ(styles[2].flags, static_cast<sx_word>(SX_HSTYLE_LEVEL3));
  const sx_word *words = records.options();
  EXPECT_EQ(words[SX_OPT_AUTO_HYPERLINKS], 0u);
  EXPECT_EQ(words[SX_OPT_DATE_FLAGS], static_cast<sx_word>(SX_DATE_FIXED));
  EXPECT_EQ(words[SX_OPT_FEATURE_FLAGS], static_cast<sx_word>(SX_FEATURE_SKIP_OUTLINE));
  EXPECT_EQ(words[SX_OPT_PAGE_MEMORY_LIMIT], 4096u);
  EXPECT_EQ(words[SX_OPT_TARGET_CHARSET], 1252u);
  // The null directory passed to the constructor arrives as a zero word, not as the address of an
  // empty string.
  EXPECT_EQ(words[SX_OPT_OUTPUT_DIR], 0u);
  EXPECT_EQ(records.settings()->keepDetecting, 1u);
  EXPECT_EQ(records.settings()->headingsInRegions, 1u);
  // A user descriptor for level 3 leaves the default one for level 1 in place.
  EXPECT_TRUE(records.settings()->descriptor[0]);
  EXPECT_TRUE(records.settings()->descriptor[2]);
}

TEST(JobRecords, NoDefaultHeadingsLeavesOnlyTheUsersRules) {
  host::ModuleOptions options;
  options.defaultHeadings = false;
  host::JobRecords records(options, nullptr, nullptr);
  EXPECT_EQ(records.options()[SX_OPT_HEADING_STYLE_COUNT], 0u);
  // With no styles the address is zero too, so a reader must look at the count before it follows
  // the pointer.
  EXPECT_EQ(records.options()[SX_OPT_HEADING_STYLES], 0u);
  for (const HeadingDescriptor *descriptor : records.settings()->descriptor) EXPECT_EQ(descriptor, nullptr);
}

// The settings after applying values to the rows of these names.
void ApplyAll(const std::vector<std::pair<std::string, std::string>> &values, host::JobSettings &settings) {
  std::string error;
  for (const auto &[name, value] : values) {
    const host::JobOption *option = host::FindJobOption(name);
    // A fatal assertion returns from the function it is in and so needs a void one, which is why
    // Applied wraps this helper. It also keeps a null row from being called below.
    ASSERT_NE(option, nullptr) << name;
    EXPECT_TRUE(option->apply(value, settings, error)) << name << ": " << error;
  }
}

host::JobSettings Applied(const std::vector<std::pair<std::string, std::string>> &values) {
  host::JobSettings settings;
  ApplyAll(values, settings);
  return settings;
}

// The words of the options record, with the heading styles by name and
// flags in place of their array's address.
std::vector<sx_word> OptionWords(const host::JobSettings &settings) {
  // Null paths leave the directory and prefix words at zero, so they cannot differ between two
  // records.
  host::JobRecords records(settings.module, nullptr, nullptr);
  std::vector<sx_word> words(records.options(), records.options() + SX_OPTIONS_WORDS);
  // Each JobRecords has its own array, and its address would make equal settings compare as
  // different.
  words[SX_OPT_HEADING_STYLES] = 0;
  for (const StyleWord &style : Styles(records)) {
    // Each character of the name becomes a word of its own, followed by the flags, so one vector
    // comparison covers names, flags and order.
    words.insert(words.end(), style.name.begin(), style.name.end());
    words.push_back(style.flags);
  }
  return words;
}

TEST(JobOptions, NamesAreUniqueAndKeywordsFindTheirRows) {
  std::set<std::string> names;
  for (const host::JobOption &option : host::JobOptions()) {
    EXPECT_TRUE(names.insert(option.name).second) << option.name;
    EXPECT_EQ(option.Keyword().find('-'), std::string::npos);
    // Addresses are compared, not contents: the lookup must return the row of the shared table
    // itself, under both the dashed name and the keyword.
    EXPECT_EQ(host::FindJobOption(option.name), &option);
    EXPECT_EQ(host::FindJobOption(option.Keyword()), &option);
    // Both sides are booleans: a flag has no value name, and an option of another kind must have
    // one.
    EXPECT_EQ(option.kind == host::OptionKind::kFlag, option.valueName.empty()) << option.name;
    EXPECT_TRUE(option.apply) << option.name;
  }
  EXPECT_EQ(host::FindJobOption("max_memory")->name, "max-memory");
  EXPECT_EQ(host::FindJobOption("from_")->name, "from");  // "from" is a word Python reserves
  EXPECT_EQ(host::FindJobOption("no-such-option"), nullptr);
}

TEST(JobOptions, EveryStatedDefaultIsTheDefault) {
  const host::JobSettings defaults;
  for (const host::JobOption &option : host::JobOptions()) {
    if (option.defaultValue.empty()) continue;
    const host::JobSettings settings = Applied({{option.name, option.defaultValue}});
    EXPECT_EQ(OptionWords(settings), OptionWords(defaults)) << option.name;
    // The memory limit lies in JobSettings outside the module part, so the record words do not
    // show it and it is compared separately.
    EXPECT_EQ(settings.memoryLimit, defaults.memoryLimit) << option.name;
  }
}

TEST(JobOptions, RowsFillTheirFields) {
  // Values are applied in this order to one settings object, and the repeated heading-style adds a
  // second rule instead of replacing the first.
  const host::JobSettings settings = Applied({{"heading-style", "Chapter=2"},
                                              {"heading-style", "Heading 1=none"},
                                              {"detect", "3:bold,max-chars=80"},
                                              {"no-default-headings", "true"},
                                              {"headings-in-regions", "true"},
                                              {"keep-detecting", "true"},
                                              {"no-autolink", "true"},
                                              {"fixed-date", "true"},
                                              {"skip-outline", "true"},
                                              {"memory-limit", "64K"},
                                              {"charset", "cp1252"},
                                              {"max-memory", "1G"},
                                              {"from", "text"},
                                              {"input-charset", "ISO-8859-15"},
                                              {"text-headings", "both"}});
  const host::ModuleOptions &module = settings.module;
  ASSERT_EQ(module.headingStyles.size(), 2u);
  EXPECT_EQ(module.headingStyles[0].name, "Chapter");
  EXPECT_EQ(module.headingStyles[1].level, 0);
  // Level 3 in "3:bold,max-chars=80" fills index 2.
  ASSERT_TRUE(module.descriptors[2]);
  EXPECT_EQ(module.descriptors[2]->maxChars, 80);
  EXPECT_FALSE(module.defaultHeadings);
  EXPECT_TRUE(module.headingsInRegions);
  EXPECT_TRUE(module.keepDetecting);
  EXPECT_FALSE(module.autoLinks);
  EXPECT_TRUE(module.fixedDate);
  EXPECT_TRUE(module.skipOutline);
  // Size suffixes count in powers of 1024: 64K is 65536 here, and 1G is 2^30 below.
  EXPECT_EQ(module.pageMemoryLimit, 64 * 1024);
  EXPECT_EQ(module.targetCharset, 1252u);
  EXPECT_EQ(settings.memoryLimit, 1ull << 30);
  EXPECT_EQ(settings.forcedFormat, static_cast<uint32_t>(SX_FORMAT_TEXT));
  EXPECT_EQ(module.inputCharset, "ISO-8859-15");
  // The value "both" sets the two detection bits together.
  EXPECT_EQ(module.textHeadings, SX_TEXT_HEADINGS_NUMBERED | SX_TEXT_HEADINGS_CAPS);
}

TEST(JobOptions, ValuesOutOfRangeAreRefusedWithAReason) {
  // Some values are malformed or unknown words, while others parse but lie out of range: heading
  // levels end at 6, so both 9 and 7 are refused, and max-memory must be above zero.
  const std::vector<std::pair<std::string, std::string>> bad = {
      {"memory-limit", "2G"},   {"memory-limit", "lots"},
      {"max-memory", "0"},      {"max-memory", "-1"},
      {"charset", "klingon"},   {"detect", "9:bold"},
      {"heading-style", "H=7"}, {"from", "rtf"},
      {"text-headings", "all"}, {"input-charset", "utf-8//TRANSLIT"},
      {"input-charset", ""}};
  for (const auto &[name, value] : bad) {
    host::JobSettings settings;
    std::string error;
    EXPECT_FALSE(host::FindJobOption(name)->apply(value, settings, error)) << name << " " << value;
    // Looks for just the first character of the value, which leaves the wording of the message
    // free.
    EXPECT_NE(error.find(value.substr(0, 1)), std::string::npos) << error;
  }
}

// The password of an encrypted document comes from a file's first line or
// from an environment variable, never from the value itself.
TEST(JobOptions, PasswordsComeFromAFileOrTheEnvironment) {
  // The process id keeps test runs at the same time from sharing one file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("sectex_password_" + std::to_string(::getpid()));
  // Binary mode writes the \r\n unchanged on every platform. The expected password loses both
  // characters but keeps its inner space, and the second line is ignored.
  std::ofstream(file, std::ios::binary) << "s3cret pass\r\nsecond line\n";
  ::setenv("SECTEX_TEST_PASSWORD", "from the environment", 1);
  struct Case {
    const char *option;
    std::string value;
    bool accepted;
    const char *password;
  } cases[] = {
      {"password-file", file.string(), true, "s3cret pass"},
      {"password-file", file.string() + ".missing", false, ""},
      {"password-env", "SECTEX_TEST_PASSWORD", true, "from the environment"},
      {"password-env", "SECTEX_TEST_NO_SUCH_VARIABLE", false, ""},
  };
  for (const Case &test : cases) {
    host::JobSettings settings;
    std::string error;
    EXPECT_EQ(host::FindJobOption(test.option)->apply(test.value, settings, error), test.accepted)
        << test.option << " " << test.value;
    // Checked for refused values too: the password must then still be empty.
    EXPECT_EQ(settings.module.password, test.password) << test.option;
    if (!test.accepted) {
      // The message names the file or the variable that could not be used, so the user can tell
      // which source failed.
      EXPECT_NE(error.find(test.value), std::string::npos) << error;
    }
  }
  ::unsetenv("SECTEX_TEST_PASSWORD");
  std::filesystem::remove(file);
}

TEST(JobOptions, ChoiceTakesOneOfItsWords) {
  // Choice builds an apply function for one member of ModuleOptions, with the same call shape as
  // those in the table rows, so it can be tested without a row.
  auto apply =
      host::option_fields::Choice(&host::ModuleOptions::targetCharset, {{"wide", 53}, {"narrow", 65}});
  host::JobSettings settings;
  std::string error;
  EXPECT_TRUE(apply("wide", settings, error));
  EXPECT_EQ(settings.module.targetCharset, 53u);
  EXPECT_FALSE(apply("medium", settings, error));
  EXPECT_EQ(error, "expected one of wide, narrow, got \"medium\"");
  // A refused word leaves the field alone: it still holds the 53 set by "wide".
  EXPECT_EQ(settings.module.targetCharset, 53u);
}

}  // namespace
}  // namespace sectex::test
