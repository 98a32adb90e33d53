// libFuzzer target: arbitrary token buffers through the handlers of each
// converter, as the module's forwarding hands them over.
//
// Input: byte 0 picks the converter (plain, web, tag), byte 1 the runs (bit
// 0: a title run first, bits 1-3: the note mode of a second run, bit 4: a
// section run's start flags bold and superscript), byte 2 the section level
// (low bits) and the output charset (high bits);
// the rest is the token buffer, given to every run.
//
// Each token is copied into a heap block of exactly the bytes it claims, so
// a handler that reads past its token is caught; a handler's answer must be
// -1 or exactly that size. Every XML run that ends must be well-formed.
#include <expat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "converters/common/interface.h"
#include "converters/plain/plain_converter.h"
#include "converters/tag/tag_converter.h"
#include "converters/web/web_converter.h"
#include "sectex/options.h"
#include "sectex/reader.h"

namespace {

struct FuzzModule {
  int section_level = 0;
  std::string run_output;
};

// The output of one run inside a root element, parsed by expat.
bool WellFormed(const std::string &fragment, const char *encoding) {
  XML_Parser parser = XML_ParserCreate(encoding);
  if (!parser) abort();
  std::string document = "<section>\n" + fragment + "</section>\n";
  bool ok = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

// Link names that exercise the address checks, by id.
const char *const kNames[] = {"http://example.com/a?b=1&c=2",
                              "#_Toc1",
                              "javascript:alert(1)",
                              "www.x.org",
                              "mailto:a@b",
                              "  JaVa\tScRiPt:x",
                              "&#106;avascript:x",
                              "",
                              "\\\\host\\share",
                              "data:text/html,<b>"};

const char *const kStyleNames[] = {"Normal", "Heading 1", "Title <x>", "Quote & \"Cite\""};
sx_word kHeadings[3][SX_HEADING_STYLE_WORDS] = {
    {0, 0, 0, 0, 0, 0, SX_HSTYLE_LEVEL1}, {0, 0, 0, 0, 0, 0, SX_HSTYLE_NEVER}, {0, 0, 0, 0, 0, 0, 0x80}};

extern "C" intptr_t FuzzRequest(ExportJob *job, int32_t code, intptr_t p, intptr_t n) {
  auto *module = reinterpret_cast<FuzzModule *>(job);
  switch (code) {
    case CREQ_WRITE: {
      const char *text = reinterpret_cast<const char *>(p);
      if (n <= 0 || text[n] != '\0') abort();  // counted, then terminated
      module->run_output.append(text, static_cast<size_t>(n));
      return n;
    }
    case CREQ_GET_NAME: {
      size_t index = static_cast<uint32_t>(n) % (sizeof kNames / sizeof kNames[0]);
      if (n % 7 == 3) return 0;
      *reinterpret_cast<const char **>(p) = kNames[index];
      return 1;
    }
    case CREQ_GET_STYLE: {
      if (n < 1 || n > 64) return 0;
      auto *record = reinterpret_cast<sx_word *>(p);
      record[SX_STYLE_NAME_COPY] = reinterpret_cast<sx_word>(kStyleNames[n % 4]);
      record[SX_STYLE_HEADING] = n % 4 == 0 ? 0 : reinterpret_cast<sx_word>(kHeadings[n % 3]);
      return 1;
    }
    case CREQ_GET_SECTION_LEVEL:
      return module->section_level;
    case CREQ_IMAGE:
      return 0;  // no image found: the converter shows the alt text
    default:
      return 0;
  }
}

// The bytes the token at data claims, or 0 when it cannot be stepped.
size_t Extent(const uint8_t *data, size_t size) {
  if (data[0] == TOKEN_FILLER) return 1;
  if (size < TOKEN_HEADER) return 0;
  int32_t length = sx_get_i32(data + 1);
  if (length < TOKEN_HEADER) return 0;
  size_t extent = static_cast<size_t>(length);
  if (data[0] == TOKEN_FIELD && length >= 6 && size >= 6 && data[5] == FIELD_DATE) extent += SX_DATE_ROOM;
  return extent;
}

// Answers false when a handler failed (the module then ends the operation
// without End).
bool Feed(const sx_word *table, void *instance, const uint8_t *data, size_t size) {
  const auto *handlers = reinterpret_cast<const SxTokenHandlerFn *>(table[SX_CONV_HANDLERS]);
  size_t count = table[SX_CONV_HANDLER_COUNT];
  for (size_t offset = 0; offset < size;) {
    uint8_t code = data[offset];
    if (code > TOKEN_MAX_CODE) return false;
    size_t extent = Extent(data + offset, size - offset);
    if (extent == 0 || extent > size - offset) return false;
    if (code < count && handlers[code]) {
      std::vector<uint8_t> token(data + offset, data + offset + extent);
      int32_t answer = handlers[code](instance, token.data());
      if (answer == -1) return false;
      if (static_cast<size_t>(answer) != extent) abort();
    }
    offset += extent;
  }
  return true;
}

// xml_encoding: the encoding name for expat when the run's output is XML to
// check, else null.
void Run(const sx_word *table, void *instance, FuzzModule &module, const char *xml_encoding, uint32_t flags,
         int32_t title, uint32_t note_mode, const uint8_t *data, size_t size) {
  auto begin = reinterpret_cast<SxConverterBeginFn>(table[SX_CONV_BEGIN]);
  auto end = reinterpret_cast<SxConverterEndFn>(table[SX_CONV_END]);
  module.run_output.clear();
  if (!begin(instance, flags, 0, 12, 0, title, note_mode)) abort();
  if (!Feed(table, instance, data, size)) return;
  if (!end(instance)) abort();
  if (xml_encoding && !title && !WellFormed(module.run_output, xml_encoding)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3) return 0;
  using namespace sectex::conv;
  static const SxConverterOpenFn kOpens[] = {
      [](ExportJob *job, SxConverterRequestFn request, intptr_t, sx_word *, sx_word *services, intptr_t,
         sx_word *options,
         uint32_t) { return OpenInstance<PlainConverter>(job, request, services, options); },
      [](ExportJob *job, SxConverterRequestFn request, intptr_t, sx_word *, sx_word *services, intptr_t,
         sx_word *options, uint32_t) { return OpenInstance<WebConverter>(job, request, services, options); },
      [](ExportJob *job, SxConverterRequestFn request, intptr_t, sx_word *, sx_word *services, intptr_t,
         sx_word *options, uint32_t) { return OpenInstance<TagConverter>(job, request, services, options); }};
  sx_word table[SX_CONV_WORDS] = {};
  FillInterface(table, kOpens[data[0] % 3]);
  FuzzModule module;
  module.section_level = data[2] % 9;
  sx_word options[SX_OPTIONS_WORDS] = {};
  static const uint32_t kCharsets[] = {SX_CHARSET_UTF8, SX_CHARSET_UTF16LE_OUT, SX_CHARSET_UTF16BE_OUT,
                                       28591};
  const uint32_t charset = kCharsets[(data[2] >> 4) % 4];
  options[SX_OPT_TARGET_CHARSET] = charset;
  const char *xml_encoding = data[0] % 3 != 2             ? nullptr
                             : charset == SX_CHARSET_UTF8 ? "UTF-8"
                             : charset == 28591           ? "ISO-8859-1"
                                                          : nullptr;
  options[SX_OPT_TARGET_CHARSET_SET] = 1;
  auto open = reinterpret_cast<SxConverterOpenFn>(table[SX_CONV_OPEN]);
  void *instance = open(reinterpret_cast<ExportJob *>(&module), &FuzzRequest, 0, nullptr, nullptr, 0, options,
                        SX_COPEN_ALWAYS);
  if (!instance) return 0;
  const uint8_t plan = data[1];
  const uint8_t *tokens = data + 3;
  size_t count = size - 3;
  if (plan & 1) Run(table, instance, module, xml_encoding, 0, 1, 0, tokens, count);
  Run(table, instance, module, xml_encoding, plan & 16 ? SX_ANCHOR_ATTR1 | SX_ANCHOR_ATTR16 : 0, 0, 0, tokens,
      count);
  if (uint32_t note_mode = (plan >> 1) & 7) {
    Run(table, instance, module, xml_encoding, 0, 0, 1u << (note_mode - 1), tokens, count);
    Run(table, instance, module, xml_encoding, 0, 0, 1u << (note_mode - 1), tokens, count);
  }
  auto passthrough = reinterpret_cast<SxConverterPassthroughFn>(table[SX_CONV_PASSTHROUGH]);
  if (passthrough(instance) & ~intptr_t{15}) abort();
  reinterpret_cast<SxConverterCloseFn>(table[SX_CONV_CLOSE])(instance, 0);
  return 0;
}
