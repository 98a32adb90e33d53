// Reading a page written for a test through the HTML reader module.
#ifndef SECTEX_TESTS_READERS_HTML_HTML_TEST_KIT_H
#define SECTEX_TESTS_READERS_HTML_HTML_TEST_KIT_H

#include <string>
#include <vector>

#include "tests/readers/reader_harness.h"
#include "tests/readers/token_dump.h"

namespace html_test {

struct PageRead {
  int32_t begin = 0;
  docx_test::StreamResult main;
  std::vector<std::string> styles;
};

inline PageRead ReadPage(const std::string &bytes, const SxReaderSettings *settings = nullptr) {
  PageRead read;
  docx_test::ReaderSession session(0, settings);
  read.begin = session.BeginBytes(bytes);
  if (read.begin == 0) read.main = session.ReadAll();
  read.styles = session.styleNames;
  return read;
}

// The body's tokens, without the charset token and the paragraph formats.
inline std::string BodyDump(const std::string &body, const SxReaderSettings *settings = nullptr) {
  const PageRead read = ReadPage("<!DOCTYPE html><html><body>" + body + "</body></html>", settings);
  if (read.begin != 0) return "begin failed " + std::to_string(read.begin);
  if (!read.main.chunkProblem.empty()) return read.main.chunkProblem;
  return docx_test::Dump(read.main.tokens, {"charset", "pformat"});
}

}  // namespace html_test

#endif
