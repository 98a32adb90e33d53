/*
 * Builds the table of job options and turns an option's text into a field of JobSettings. A row's
 * Apply is either made by a helper (SetTo, Choice, SizeInto) or is one of the functions here,
 * which parse and check the text first and store it last, so a refused value sets error and leaves
 * the settings as they were. The table is made on the first call of JobOptions, and FindJobOption
 * searches it by flag name or keyword.
 */
#include "host/job_options.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "host/charsets.h"
#include "host/option_parsers.h"
#include "sectex/export.h"
#include "sectex/reader.h"

namespace sectex::host {
namespace option_fields {
namespace {

// T is the field's integer type and is named by the caller; Field is deduced, so that one body
// serves members of ModuleOptions and of JobSettings through FieldOf. The caller must pass a most
// that fits T.
template <typename T, typename Field>
JobOption::Apply Size(Field field, uint64_t least, uint64_t most) {
  // Captured by value, because the closure is kept in the table long after this call has returned.
  return [field, least, most](std::string_view text, JobSettings &settings, std::string &error) {
    const auto size = ParseSize(text);
    // Both bounds are allowed values. Text that is no size and a size out of range get the same
    // message.
    if (!size || *size < least || *size > most) {
      error = "expected a size";
      // The largest allowed value, 2147483647, is one below 2G. With least 1 and that bound, "0"
      // gives: expected a size below 2G above 0 such as 512K or 64M, got "0".
      if (most <= INT32_MAX) error += " below 2G";
      if (least > 0) error += " above 0";
      error += " such as 512K or 64M, got \"" + std::string(text) + "\"";
      return false;
    }
    FieldOf(settings, field) = static_cast<T>(*size);
    return true;
  };
}

}  // namespace

// The bound is cut to INT32_MAX whatever the row asks for, so that the cast in Size cannot turn a
// size such as 3221225472 (3G) into a negative number.
JobOption::Apply SizeInto(int32_t ModuleOptions::*field, uint64_t least, uint64_t most) {
  return Size<int32_t>(field, least, std::min<uint64_t>(most, INT32_MAX));
}

// The field is as wide as the parsed size, so a row may pass UINT64_MAX for no upper limit.
JobOption::Apply SizeInto(uint64_t JobSettings::*field, uint64_t least, uint64_t most) {
  return Size<uint64_t>(field, least, most);
}

}  // namespace option_fields

namespace {

using namespace option_fields;

// Longest name SetInputCharset takes, in bytes.
constexpr size_t kMaxCharsetName = 64;

// Appends rather than replaces: the option is a list, and the rules stay in the order given. A
// rule that does not parse is not added.
bool AddHeadingStyle(std::string_view text, JobSettings &settings, std::string &error) {
  HeadingStyleRule rule;
  if (!ParseHeadingStyle(text, rule, error)) return false;
  settings.module.headingStyles.push_back(rule);
  return true;
}

// Levels count from 1 and the array from 0, so a rule for level 3 goes to descriptors[2]. The
// index is not checked here: ParseDescriptor must accept only levels the array has. A second rule
// for the same level replaces the first.
bool SetDescriptor(std::string_view text, JobSettings &settings, std::string &error) {
  int level = 0;
  HeadingDescriptor descriptor{};
  if (!ParseDescriptor(text, level, descriptor, error)) return false;
  settings.module.descriptors[level - 1] = descriptor;
  return true;
}

// Stores the value CharsetByName finds, not the name. For JSON output JobSession::Begin hands
// UTF-8 to the services and the module instead.
bool SetCharset(std::string_view text, JobSettings &settings, std::string &error) {
  const auto charset = CharsetByName(text);
  if (!charset) {
    error = "unknown charset \"" + std::string(text) + "\" (see docs/host.md for the list)";
    return false;
  }
  settings.module.targetCharset = *charset;
  return true;
}

// Unlike SetCharset this checks only the form of the name, 1 to 64 of the listed characters, and
// does not look it up. "latin 1" is refused for its space, while an unknown name that is well
// formed is stored.
bool SetInputCharset(std::string_view text, JobSettings &settings, std::string &error) {
  if (text.empty() || text.size() > kMaxCharsetName ||
      text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.:") !=
          std::string_view::npos) {
    error = "expected a charset name such as utf-8 or windows-1252, got \"" + std::string(text) + "\"";
    return false;
  }
  settings.module.inputCharset = std::string(text);
  return true;
}

// The length is tested first, so text[0] is not read from an empty value. "12" fails by its
// length, "0" and "7" by the range.
bool SetSplitLevel(std::string_view text, JobSettings &settings, std::string &error) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '6') {
    error = "expected a heading level from 1 to 6, got \"" + std::string(text) + "\"";
    return false;
  }
  settings.splitLevel = text[0] - '0';
  return true;
}

// The password of an encrypted document, from the first line of a file
// (never from the command line, where others could read it).
bool ReadPasswordFile(std::string_view text, JobSettings &settings, std::string &error) {
  // Binary mode hands over the line end as it stands in the file; the '\r' of a CRLF file is taken
  // off below.
  std::ifstream file{std::string(text), std::ios::binary};
  std::string password;
  // An empty file fails here, since getline finds nothing to extract. A file that starts with a
  // line break passes and gives an empty password.
  if (!file || !std::getline(file, password)) {
    error = "cannot read a password from \"" + std::string(text) + "\"";
    return false;
  }
  // Only one '\r' goes, the one before the line break; other blanks at the end of the line stay
  // part of the password.
  if (!password.empty() && password.back() == '\r') password.pop_back();
  settings.module.password = password;
  return true;
}

// The password from the environment variable the value names.
bool ReadPasswordVariable(std::string_view text, JobSettings &settings, std::string &error) {
  // The copy into a string gives getenv the terminating null that a string_view need not have. A
  // null result means the variable is not set; one that is set but empty is accepted.
  const char *password = std::getenv(std::string(text).c_str());
  if (!password) {
    error = "the environment variable \"" + std::string(text) + "\" is not set";
    return false;
  }
  settings.module.password = password;
  return true;
}

// A size in bytes, kept in whole MiB (rounded up) as the readers take it.
bool SetMaxParseSize(std::string_view text, JobSettings &settings, std::string &error) {
  const auto size = ParseSize(text);
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  // The quotient stays below INT32_MAX so that rounding up by one still fits the int32_t field.
  if (!size || *size == 0 || *size / kMiB >= INT32_MAX) {
    error = "expected a size above 0 such as 64M or 1G, got \"" + std::string(text) + "\"";
    return false;
  }
  // Rounding up keeps a small size from becoming 0: 1 byte gives 1, 67108864 bytes give 64 and one
  // byte more gives 65.
  settings.module.maxParseMiB = static_cast<int32_t>((*size + kMiB - 1) / kMiB);
  return true;
}

// Each row lists name, kind, value name, help, default and Apply, in the order of JobOption's
// members. The default is only text for the user: making the table applies none, so it has to
// agree with the field's initial value in the settings.
std::vector<JobOption> MakeJobOptions() {
  using K = OptionKind;
  // Sizes that start at 1 keep 0 out of reach of the user; for imageByteBudget, Begin reads 0 as
  // "take the default budget". max-chars uses the size parser too, so suffixes such as K work
  // there.
  return {
      {"heading-style", K::kList, "NAME=LEVEL",
       "paragraphs of style NAME are headings of LEVEL (1-6); NAME=none: never headings", "",
       AddHeadingStyle},
      {"detect", K::kList, "RULE",
       "LEVEL:key=value,...: headings of LEVEL by formatting (min-chars, max-chars, min-size, max-size in "
       "points, bold, italic, underline, paragraph-flag, no-special-chars, style1, style2); LEVEL:none turns "
       "a level off",
       "", SetDescriptor},
      {"no-default-headings", K::kFlag, "",
       "no built-in rules (\"Title\", \"Heading 1\"-\"Heading 6\", \"h1\"-\"h6\", big bold lines)", "",
       SetTo(&ModuleOptions::defaultHeadings, false)},
      {"headings-in-regions", K::kFlag, "", "look for headings inside text boxes too", "",
       SetTo(&ModuleOptions::headingsInRegions, true)},
      {"keep-detecting", K::kFlag, "", "keep formatting rules after the document's own heading levels appear",
       "", SetTo(&ModuleOptions::keepDetecting, true)},
      {"no-autolink", K::kFlag, "", "leave web and file addresses in the text as they are", "",
       SetTo(&ModuleOptions::autoLinks, false)},
      {"fixed-date", K::kFlag, "", "date fields read 01/01/2000", "", SetTo(&ModuleOptions::fixedDate, true)},
      {"skip-outline", K::kFlag, "", "ignore the document's outline entries", "",
       SetTo(&ModuleOptions::skipOutline, true)},
      {"memory-limit", K::kValue, "SIZE", "page memory kept before the token spool moves to a temporary file",
       "32M", SizeInto(&ModuleOptions::pageMemoryLimit, 0, INT32_MAX)},
      {"charset", K::kValue, "NAME", "charset of the output", "UTF-8", SetCharset},
      {"max-memory", K::kValue, "SIZE", "refuse documents that need more heap than SIZE", "",
       SizeInto(&JobSettings::memoryLimit, 1, UINT64_MAX)},
      {"comments", K::kValue, "keep|drop", "keep the document's comments, with their authors, or drop them",
       "keep", Choice(&ModuleOptions::comments, {{"keep", true}, {"drop", false}})},
      {"track-changes", K::kValue, "accept|reject|all",
       "tracked changes: the text as accepted, as rejected, or both marked as inserted and deleted", "accept",
       Choice(&ModuleOptions::trackChanges,
              {{"accept", SX_TRACK_ACCEPT}, {"reject", SX_TRACK_REJECT}, {"all", SX_TRACK_ALL}})},
      {"max-image-bytes", K::kValue, "SIZE",
       "write at most SIZE of image files per document (default: 1G or 20 times the document's size, "
       "whichever is larger); past it images are left out with a warning",
       "", SizeInto(&JobSettings::imageByteBudget, 1, UINT64_MAX)},
      {"embed-images", K::kFlag, "", "html: write images inline as data: URIs rather than as image files", "",
       SetTo(&ModuleOptions::embedImages, true)},
      {"split-level", K::kValue, "N", "headings of level N or above (1-6) start a file of their own", "1",
       SetSplitLevel},
      {"from", K::kValue, "docx|odt|html|epub|md|text|pdf",
       "read every input as this format, whatever its content and name (default: detected)", "",
       Choice(&JobSettings::forcedFormat, {{"docx", SX_FORMAT_DOCX},
                                           {"odt", SX_FORMAT_ODT},
                                           {"html", SX_FORMAT_HTML},
                                           {"epub", SX_FORMAT_EPUB},
                                           {"md", SX_FORMAT_MARKDOWN},
                                           {"text", SX_FORMAT_TEXT},
                                           {"pdf", SX_FORMAT_PDF}})},
      {"input-charset", K::kValue, "NAME",
       "text formats: the input's charset (utf-8, windows-1252, latin1, shift_jis, ...) instead of the "
       "detected one",
       "", SetInputCharset},
      {"text-headings", K::kValue, "numbered|caps|both",
       "plain text: take numbered lines (\"1.\", \"2.3 Title\", \"Chapter 4\", \"Part II\", \"Appendix A\"), "
       "short lines in capitals, or both, standing alone between blank lines, as headings "
       "(default: none, the text is one section)",
       "",
       Choice(&ModuleOptions::textHeadings, {{"numbered", SX_TEXT_HEADINGS_NUMBERED},
                                             {"caps", SX_TEXT_HEADINGS_CAPS},
                                             {"both", SX_TEXT_HEADINGS_NUMBERED | SX_TEXT_HEADINGS_CAPS}})},
      {"max-chars", K::kValue, "N",
       "json: split chunks longer than N characters at paragraphs, then sentences or words", "",
       SizeInto(&JobSettings::maxChunkChars, 1, INT32_MAX)},
      {"password-file", K::kValue, "FILE", "the password of an encrypted PDF: the first line of FILE", "",
       ReadPasswordFile},
      {"password-env", K::kValue, "NAME",
       "the password of an encrypted PDF: the value of the environment variable NAME (such as "
       "SECTEX_PDF_PASSWORD)",
       "", ReadPasswordVariable},
      {"max-parse-size", K::kValue, "SIZE",
       "web pages and other formats parsed whole: refuse inputs larger than SIZE", "256M", SetMaxParseSize},
      {"main-content", K::kFlag, "",
       "web pages: keep only the page's main content (main, article, else its largest text block), without "
       "navigation, headers and footers around it",
       "", SetTo(&ModuleOptions::mainContent, true)},
  };
}

}  // namespace

// Works on a copy, so the flag's name keeps its dashes: "max-image-bytes" gives "max_image_bytes".
std::string JobOption::Keyword() const {
  std::string keyword = name;
  std::replace(keyword.begin(), keyword.end(), '-', '_');
  // A word Python reserves takes a trailing '_', as Python's own style has it.
  if (keyword == "from") keyword += '_';
  return keyword;
}

const std::vector<JobOption> &JobOptions() {
  // Initialised once even when several threads call first, and const afterwards, so the pointers
  // FindJobOption returns stay valid until the program ends.
  static const std::vector<JobOption> options = MakeJobOptions();
  return options;
}

// Compares whole spellings: "split-level" and "split_level" find the same row, as do "from" and
// "from_", but a mixture such as "max-image_bytes" finds none.
const JobOption *FindJobOption(std::string_view name) {
  for (const JobOption &option : JobOptions()) {
    if (option.name == name || option.Keyword() == name) return &option;
  }
  return nullptr;
}

}  // namespace sectex::host
