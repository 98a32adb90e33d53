// A bare job for the analysis and rendering tests: a zeroed ExportJob on a
// fake host, with options and heading settings of the test's own, the
// recording converter bound on request, and spool pages that the test fills.
#ifndef SECTEX_TESTS_MODULE_RENDER_TEST_JOB_H
#define SECTEX_TESTS_MODULE_RENDER_TEST_JOB_H

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "module/intake/page_spool.h"
#include "module/interface/export_job.h"
#include "module/interface/host_access.h"
#include "module/output/converter_binding.h"
#include "tests/support/fake_host.h"
#include "tests/support/recording_converter.h"
#include "tests/support/streams.h"
#include "tests/support/token_builder.h"

namespace sectex::test {

class TestJob {
 public:
  TestJob() : job(static_cast<ExportJob *>(std::calloc(1, sizeof(ExportJob)))), options(SX_OPTIONS_WORDS, 0) {
    job->hostHandle = host.handle();
    job->hostContext = host.context();
    job->hostNotify = FakeHost::notify();
    job->currentOutlineEntry = -1;
    job->options = options.data();
    job->headingSettings = &settings;
    job->lineLength = 0;
  }
  ~TestJob() {
    ReleaseTables();
    ConverterUnload(job);
    std::free(job);
  }
  TestJob(const TestJob &) = delete;
  TestJob &operator=(const TestJob &) = delete;

  // Loads and opens the recording converter as the job's converter.
  bool BindConverter() {
    converter.Install(host);
    int32_t error = 0;
    return ConverterLoad(job, SX_OUTPUT_HTML, &error) != 0;
  }

  // The spool in memory mode holding these pages; pageIndex is the last one.
  void SetPages(const std::vector<std::string> &contents) {
    pages.assign(contents.size(), std::vector<uint8_t>(kPageSize, 0xEE));
    buffers.clear();
    lengths.clear();
    for (size_t i = 0; i < contents.size(); ++i) {
      std::memcpy(pages[i].data(), contents[i].data(), contents[i].size());
      buffers.push_back(pages[i].data());
      lengths.push_back(static_cast<int32_t>(contents[i].size()));
    }
    job->pageBuffers = buffers.data();
    job->pageLengths = lengths.data();
    job->pageIndex = static_cast<int32_t>(contents.size()) - 1;
    job->pageCapacity = static_cast<int32_t>(contents.size());
    job->nextSlot = job->pageCapacity;
  }

  // Prepares the scan position as the scanner would for a chunk that is the
  // whole of page `page`, at the token starting at `offset`.
  uint8_t *AtToken(int32_t page, int32_t offset) {
    job->pageIndex = page;
    job->chunkLength = lengths[page];
    job->chunkEnd = buffers[page] + lengths[page];
    job->tokenOffset = offset;
    return buffers[page] + offset;
  }

  // A chunk that is just these bytes, the scan at its first token.
  uint8_t *Chunk(const std::string &bytes) {
    chunk.assign(kPageSize, 0xEE);
    std::memcpy(chunk.data(), bytes.data(), bytes.size());
    job->chunkLength = static_cast<int32_t>(bytes.size());
    job->chunkEnd = chunk.data() + bytes.size();
    job->tokenOffset = 0;
    job->segmentPointer = chunk.data();
    return chunk.data();
  }

  void SetOption(int word, sx_word value) { options[word] = value; }

  // The anchor table, from the host's allocator as the section index keeps it.
  void SetAnchors(const std::vector<AnchorEntry> &anchors) {
    HostFree(job, job->anchors);
    const auto bytes = static_cast<uint32_t>(sizeof(AnchorEntry) * (anchors.size() + 1));
    job->anchors = static_cast<AnchorEntry *>(HostAlloc(job, bytes));
    std::memcpy(job->anchors, anchors.data(), sizeof(AnchorEntry) * anchors.size());
    job->anchorCount = job->anchorCapacity = static_cast<int32_t>(anchors.size());
  }

  // Frees what the section index and the name table hold.
  void ReleaseTables() {
    for (int32_t i = 0; i < job->sectionCount; ++i) {
      SectionEntry &section = job->sections[i];
      for (int32_t k = 0; k < section.subCount; ++k) HostFree(job, section.subEntries[k].title);
      HostFree(job, section.subEntries);
      HostFree(job, section.title);
    }
    HostFree(job, job->sections);
    HostFree(job, job->anchors);
    job->sections = nullptr;
    job->anchors = nullptr;
    job->sectionCount = job->sectionCapacity = job->anchorCount = job->anchorCapacity = 0;
    for (int32_t i = 0; i < job->nameCount; ++i) HostFree(job, job->nameEntries[i].text);
    job->nameCount = 0;
  }

  FakeHost host;
  RecordingConverter converter;
  ExportJob *job;
  std::vector<sx_word> options;
  HeadingSettings settings{};
  std::vector<std::vector<uint8_t>> pages;
  std::vector<uint8_t *> buffers;
  std::vector<int32_t> lengths;
  std::vector<uint8_t> chunk;
};

}  // namespace sectex::test

#endif
