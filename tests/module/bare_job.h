// A job from CreateJob on a fake host, with options of the test's own and a
// page-sized chunk buffer; DestroyJob at the end must leave nothing live.
#ifndef SECTEX_TESTS_MODULE_BARE_JOB_H
#define SECTEX_TESTS_MODULE_BARE_JOB_H

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "module/intake/page_spool.h"
#include "module/interface/export_job.h"
#include "module/interface/lifecycle.h"
#include "tests/support/fake_host.h"

namespace sectex::test {

class BareJob {
 public:
  BareJob() : chunk(kPageSize, 0xEE) {
    job = CreateJob(host.handle(), host.context(), &error, FakeHost::notify());
    job->options = options;
  }
  ~BareJob() {
    DestroyJob(job);
    EXPECT_EQ(host.liveBlocks(), 0u);
    EXPECT_EQ(host.badFrees(), 0);
  }
  BareJob(const BareJob &) = delete;
  BareJob &operator=(const BareJob &) = delete;

  // The bytes at the start of the chunk buffer, the scan at the first token.
  uint8_t *Chunk(const std::string &bytes) {
    std::fill(chunk.begin(), chunk.end(), 0xEE);
    std::memcpy(chunk.data(), bytes.data(), bytes.size());
    job->chunkLength = static_cast<int32_t>(bytes.size());
    job->chunkEnd = chunk.data() + bytes.size();
    job->segmentPointer = chunk.data();
    job->tokenOffset = 0;
    return chunk.data();
  }
  std::string ChunkBytes(int32_t length) const {
    return std::string(reinterpret_cast<const char *>(chunk.data()), static_cast<size_t>(length));
  }

  FakeHost host;
  sx_word options[SX_OPTIONS_WORDS] = {};
  int32_t error = 0;
  ExportJob *job = nullptr;
  std::vector<uint8_t> chunk;
};

}  // namespace sectex::test

#endif
