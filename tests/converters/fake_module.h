// The module's side of a converter, faked for tests: a request callback that
// captures the writes and answers names, styles, the section level, images
// and the reader's image bytes from what a test sets up; and the converter
// module itself, loaded from the build with dlopen and driven through its
// table as the module drives it.
#ifndef SECTEX_TESTS_CONVERTERS_FAKE_MODULE_H
#define SECTEX_TESTS_CONVERTERS_FAKE_MODULE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sectex/converter.h"
#include "sectex/options.h"

namespace sectex::test {

class FakeModule {
 public:
  FakeModule();
  ~FakeModule();
  FakeModule(const FakeModule &) = delete;
  FakeModule &operator=(const FakeModule &) = delete;

  ExportJob *job() { return reinterpret_cast<ExportJob *>(this); }
  static intptr_t Request(ExportJob *job, int32_t code, intptr_t p, intptr_t n);
  sx_word *options() { return options_; }

  // --- what the requests answer -----------------------------------------
  std::map<int32_t, std::string> names;  // CREQ_GET_NAME
  struct Style {
    std::string name;
    uint32_t heading_flags = 0;  // 0: no heading style matched
  };
  std::map<int32_t, Style> styles;             // CREQ_GET_STYLE
  int section_level = 0;                       // CREQ_GET_SECTION_LEVEL
  std::map<std::string, std::string> objects;  // images held in the document
  // Makes image files of the fixture: name relative to files_dir().
  void AddFile(const std::string &name, const std::string &bytes);
  const std::string &files_dir() const { return files_dir_; }
  // Sets options words 80 and 81: images are copied to images_dir().
  void EnableImages(const char *prefix = "images/");
  const std::string &images_dir() const { return images_dir_; }
  // The names of the files in images_dir(), sorted.
  std::vector<std::string> ImageFiles() const;

  // --- what the converter did --------------------------------------------
  std::string output;
  std::vector<std::string> writes;
  int acquired = 0, released = 0;
  int bad_writes = 0;  // writes whose count did not match their text

 private:
  intptr_t Image(sx_word *request, intptr_t release);
  std::map<std::string, sx_word *> heading_styles_;
  std::vector<std::vector<sx_word>> heading_records_;
  sx_word options_[SX_OPTIONS_WORDS] = {};
  std::string files_dir_, images_dir_, temp_root_;
};

class ConverterModule {
 public:
  // name: "plainemit", "webemit" or "tagemit" in the build's module folder.
  explicit ConverterModule(const std::string &name);
  ~ConverterModule();
  ConverterModule(const ConverterModule &) = delete;
  ConverterModule &operator=(const ConverterModule &) = delete;

  void *library() const { return library_; }
  const sx_word *table() const { return table_; }
  void *Open(FakeModule &module);
  void Close(void *instance);
  int32_t Begin(void *instance, uint32_t flags, int32_t title, uint32_t note_mode);
  int32_t End(void *instance);
  intptr_t Passthrough(void *instance);
  // Hands every token of bytes to its handler, as the module's forwarding
  // does. Answers the offset where a handler failed, or -1 when all went.
  int64_t Feed(void *instance, const std::string &bytes);

 private:
  void *library_ = nullptr;
  sx_word table_[SX_CONV_WORDS] = {};
};

// A PNG file's first bytes with the given size in pixels.
std::string PngBytes(uint32_t width, uint32_t height, uint32_t dots_per_meter = 0);

}  // namespace sectex::test

#endif
