// One fuzz input through BeginJob for the HTML output kind, then every section
// selected and rendered through the recording converter, and the host's
// queries, notes and images asked for (query_everything.h). The first four
// bytes choose the setting: the page memory limit, link detection, heading
// descriptors and the text charset. The rest is the reader's stream as
// records of a 16-bit little-endian length (at most 4096) and that many
// bytes, one record per read; the last read reports the stream complete.
// Whatever the bytes, the job must end with nothing left allocated or loaded.
#ifndef SECTEX_FUZZ_FIRST_PASS_INPUT_H
#define SECTEX_FUZZ_FIRST_PASS_INPUT_H

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/query_everything.h"
#include "fuzz/render_sections.h"
#include "module/interface/lifecycle.h"
#include "tests/support/fake_host.h"
#include "tests/support/recording_converter.h"
#include "tests/support/scripted_reader.h"
#include "tests/support/streams.h"

namespace sectex::fuzz {

inline constexpr size_t kSettingBytes = 4;

inline void RunFirstPassInput(const uint8_t *data, size_t size) {
  using namespace sectex::test;
  if (size < kSettingBytes) return;
  static constexpr int32_t kLimits[] = {0, TOKEN_PAGE_SIZE, 3 * TOKEN_PAGE_SIZE, 1 << 30};
  static constexpr uint32_t kCharsets[] = {0, SX_CHARSET_UTF8, kFakeLatin1, SX_CHARSET_UTF16LE};
  sx_word options[SX_OPTIONS_WORDS] = {};
  options[SX_OPT_PAGE_MEMORY_LIMIT] = static_cast<uint32_t>(kLimits[data[0] & 3]);
  options[SX_OPT_AUTO_HYPERLINKS] = (data[0] >> 2) & 1;
  options[SX_OPT_DATE_FLAGS] = SX_DATE_FIXED;
  options[SX_OPT_FEATURE_FLAGS] = data[0] & 0x80 ? SX_FEATURE_SKIP_OUTLINE : 0;
  if (data[1] & 4) {
    options[SX_OPT_TARGET_CHARSET] = kFakeLatin1;
    options[SX_OPT_TARGET_CHARSET_SET] = 1;
  }
  static const HeadingDescriptor kShortBold{1, 80, 0, 1000, 1, 0, 0, 0, 0, 0, -1, -1};
  static const HeadingDescriptor kShort{1, 40, 0, 1000, 0, 0, 0, 0, 0, 0, -1, -1};
  HeadingSettings settings{};
  settings.headingsInRegions = data[1] & 8;
  settings.keepDetecting = data[1] & 16;
  if (data[1] & 1) settings.descriptor[0] = &kShortBold;
  if (data[1] & 2) settings.descriptor[1] = &kShort;
  static const char kHeading[] = "Heading 1";
  sx_word headingStyle[SX_HEADING_STYLE_WORDS] = {
      reinterpret_cast<sx_word>(kHeading), 9, 0, 0, 0, 0, SX_HSTYLE_LEVEL1};
  options[SX_OPT_HEADING_STYLES] = reinterpret_cast<sx_word>(headingStyle);
  options[SX_OPT_HEADING_STYLE_COUNT] = 1;

  FakeHost host;
  ScriptedReader reader;
  reader.charset = kCharsets[data[2] & 3];
  reader.SendStyle(ReaderPhase::Open, "Heading 1");
  reader.SendStyle(ReaderPhase::Begin, "Normal");
  reader.Install(host);
  RecordingConverter converter;
  converter.Install(host);
  const int32_t failAt = data[3];
  if (failAt != 0 && failAt < 64) host.FailAllocation(failAt);

  for (size_t at = kSettingBytes; at < size;) {
    size_t length = size - at >= 2 ? (data[at] | (data[at + 1] << 8)) % (TOKEN_READ_MAX + 1) : 0;
    at += std::min<size_t>(2, size - at);
    length = std::min(length, size - at);
    reader.chunks.push_back({std::string(reinterpret_cast<const char *>(data + at), length), 50, 0});
    at += length;
  }
  if (reader.chunks.empty()) reader.chunks.push_back({});
  reader.chunks.back().status = 100;

  InputStream input;
  sx_word identity[SX_IDENTITY_WORDS] = {};
  int32_t error = 0;
  ExportJob *job = CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
  if (!job) return;
  if (BeginJob(job, input.object(), identity, SX_OUTPUT_HTML, options, &settings, &error)) {
    RenderEverySection(job);
    QueryEverything(job, reader);
  }
  DestroyJob(job);
  if (host.liveBlocks() != 0 || host.badFrees() != 0 || host.liveModules() != 0) std::abort();
}

}  // namespace sectex::fuzz

#endif
