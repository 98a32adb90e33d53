// Golden tests: each case of fixtures/<converter>.txt is a token stream in
// the notation of fixture_tokens.h with its expected output beside it.
//
//   === name of the case
//   @style 1 "Heading 1" level 1       directives for the fake module side
//   style 1 text "Intro" end           tokens
//   ---
//   <h1>Intro</h1>                     the output expected
//
// Directives: @run section [flags] | @run title | @run note MODE starts a
// run (the first run is a section run when none is given); @name ID "text";
// @style N "name" [level L | never]; @section-level L (the section level of the current run); @images (copy
// images to a folder, whose files are listed after the output as "== files");
// @object "name" WIDTH HEIGHT (a PNG held in the document); @file "name"
// WIDTH HEIGHT (a PNG file beside the document); @file "name" "bytes";
// @charset N (the options' target charset; a UTF-16 output is compared as
// UTF-8, the bytes of another charset beyond ASCII are shown as \xNN).
//
// Every case also checks that no handler fails, that every write of a run
// other than a title is whole lines, and, for XML, that the output is
// well-formed and valid against converters/tag/sectex.rng.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "sectex/converter.h"
#include "tests/converters/fake_module.h"
#include "tests/converters/fixture_tokens.h"

namespace sectex::test {
namespace {

struct GoldenCase {
  std::string converter;  // plain, web, tag or md
  std::string name;
  std::vector<std::string> lines;  // directives and tokens
  std::string expected;
};

// UTF-16 output as UTF-8, for comparison; in another charset than UTF-8
// the bytes beyond ASCII as \xNN.
std::string FromOutput(const std::string &bytes, uint32_t charset) {
  bool little = charset == SX_CHARSET_UTF16LE || charset == SX_CHARSET_UTF16LE_OUT;
  bool big = charset == SX_CHARSET_UTF16BE || charset == SX_CHARSET_UTF16BE_OUT;
  if (charset == SX_CHARSET_UTF8) return bytes;
  if (!little && !big) {
    std::string shown;
    for (unsigned char c : bytes) {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += c < 0x80 ? std::string(1, static_cast<char>(c)) : std::string(hex);
    }
    return shown;
  }
  EXPECT_EQ(bytes.size() % 2, 0u);
  std::string utf8;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[k])); };
    uint32_t unit = little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1);
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
      uint32_t low = little ? byte(i + 2) | (byte(i + 3) << 8) : (byte(i + 2) << 8) | byte(i + 3);
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      i += 2;
    }
    if (unit < 0x80) {
      utf8 += static_cast<char>(unit);
    } else if (unit < 0x800) {
      utf8 += static_cast<char>(0xC0 | (unit >> 6));
      utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    } else if (unit < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (unit >> 12));
      utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (unit >> 18));
      utf8 += static_cast<char>(0x80 | ((unit >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return utf8;
}

void PrintTo(const GoldenCase &c, std::ostream *os) { *os << c.converter << ": " << c.name; }

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::vector<GoldenCase> LoadCases(const std::string &converter) {
  std::ifstream file(std::string(SECTEX_FIXTURE_DIR) + "/" + converter + ".txt");
  std::vector<GoldenCase> cases;
  std::string line;
  bool in_expected = false;
  while (std::getline(file, line)) {
    if (line.rfind("=== ", 0) == 0) {
      cases.push_back({converter, line.substr(4), {}, {}});
      in_expected = false;
    } else if (cases.empty()) {
      continue;
    } else if (line == "---") {
      in_expected = true;
    } else if (in_expected) {
      cases.back().expected += line + "\n";
    } else {
      cases.back().lines.push_back(line);
    }
  }
  for (GoldenCase &c : cases) c.expected = Trimmed(c.expected);
  return cases;
}

std::string TestName(const testing::TestParamInfo<GoldenCase> &info) {
  std::string name;
  for (char c : info.param.name) name += isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

class Golden : public testing::TestWithParam<GoldenCase> {};

// The host's wrapper around the fragments: a section root, and a notes
// element around note runs.
std::string WrapXml(const std::string &body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<section title=\"t\">\n" + body + "</section>\n";
}

void ValidateXml(const std::string &name, const std::string &document) {
  std::string path = testing::TempDir() + "sectex-golden-" + name + ".xml";
  std::ofstream(path) << document;
  std::string command = "xmllint --noout --relaxng " + std::string(SECTEX_SCHEMA) + " " + path + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string report;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) report += buffer;
  int status = pclose(pipe);
  EXPECT_EQ(status, 0) << report << "\n" << document;
  remove(path.c_str());
}

TEST_P(Golden, Renders) {
  const GoldenCase &c = GetParam();
  FakeModule fake;
  static const std::map<std::string, std::string> kModules = {
      {"plain", "plainemit"}, {"web", "webemit"}, {"tag", "tagemit"}, {"md", "mdemit"}};
  ConverterModule module(kModules.at(c.converter));

  struct Run {
    uint32_t flags = 0;
    int32_t title = 0;
    uint32_t note_mode = 0;
    int32_t section_level = -1;  // the level the module answers for the run; -1 keeps the last
    std::string tokens;
  };
  std::vector<Run> runs;
  bool images = false;
  uint32_t charset = SX_CHARSET_UTF8;
  for (const std::string &line : c.lines) {
    std::vector<std::string> w = SplitWords(line);
    if (w.empty()) continue;
    if (w[0] == "@run") {
      Run run;
      if (w.at(1) == "title") run.title = 1;
      if (w.at(1) == "note") run.note_mode = static_cast<uint32_t>(std::stoul(w.at(2)));
      if (w.at(1) == "section" && w.size() > 2) run.flags = static_cast<uint32_t>(std::stoul(w[2]));
      runs.push_back(run);
    } else if (w[0] == "@name") {
      fake.names[std::stoi(w.at(1))] = w.at(2);
    } else if (w[0] == "@style") {
      FakeModule::Style style{w.at(2), 0};
      if (w.size() > 3 && w[3] == "never") style.heading_flags = SX_HSTYLE_NEVER;
      if (w.size() > 4 && w[3] == "level") style.heading_flags = 1u << std::stoi(w[4]);
      fake.styles[std::stoi(w.at(1))] = style;
    } else if (w[0] == "@section-level") {
      if (runs.empty()) runs.emplace_back();
      runs.back().section_level = std::stoi(w.at(1));
    } else if (w[0] == "@charset") {
      charset = std::stoul(w.at(1));
      fake.options()[SX_OPT_TARGET_CHARSET] = charset;
      fake.options()[SX_OPT_TARGET_CHARSET_SET] = 1;
    } else if (w[0] == "@images") {
      fake.EnableImages();
      images = true;
    } else if (w[0] == "@object") {
      fake.objects[w.at(1)] = PngBytes(std::stoul(w.at(2)), std::stoul(w.at(3)));
    } else if (w[0] == "@file") {
      fake.AddFile(w.at(1), w.size() > 3 ? PngBytes(std::stoul(w[2]), std::stoul(w[3])) : w.at(2));
    } else {
      if (runs.empty()) runs.emplace_back();
      AppendTokens(line, runs.back().tokens);
    }
  }

  void *instance = module.Open(fake);
  ASSERT_NE(instance, nullptr);
  std::string transcript, xml_body;
  for (const Run &run : runs) {
    size_t first_write = fake.writes.size(), start = fake.output.size();
    if (run.section_level >= 0) fake.section_level = run.section_level;
    ASSERT_NE(module.Begin(instance, run.flags, run.title, run.note_mode), 0);
    EXPECT_EQ(module.Feed(instance, run.tokens), -1) << "a handler failed";
    ASSERT_NE(module.End(instance), 0);
    std::string produced = FromOutput(fake.output.substr(start), charset);
    for (size_t i = first_write; i < fake.writes.size() && !run.title; ++i) {
      std::string write = FromOutput(fake.writes[i], charset);
      EXPECT_EQ(write.back(), '\n') << "a write that is not whole lines: " << write;
    }
    transcript += produced;
    if (run.title) {
      transcript += "\n";
    } else if (run.note_mode) {
      xml_body += "<notes kind=\"any\">\n" + produced + "</notes>\n";
    } else {
      xml_body += produced;
    }
  }
  module.Close(instance);
  EXPECT_EQ(fake.bad_writes, 0);
  EXPECT_EQ(fake.acquired, fake.released) << "every acquired image is released";
  if (images) {
    transcript += "== files\n";
    for (const std::string &file : fake.ImageFiles()) transcript += file + "\n";
  }
  EXPECT_EQ(Trimmed(transcript), c.expected);
  if (c.converter == "tag") ValidateXml(TestName({c, 0}), WrapXml(xml_body));
}

INSTANTIATE_TEST_SUITE_P(Plain, Golden, testing::ValuesIn(LoadCases("plain")), TestName);
INSTANTIATE_TEST_SUITE_P(Web, Golden, testing::ValuesIn(LoadCases("web")), TestName);
INSTANTIATE_TEST_SUITE_P(Tag, Golden, testing::ValuesIn(LoadCases("tag")), TestName);
INSTANTIATE_TEST_SUITE_P(Md, Golden, testing::ValuesIn(LoadCases("md")), TestName);

}  // namespace
}  // namespace sectex::test
