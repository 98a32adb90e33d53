// A fixture that begins a real job on a fake host: the scripted reader
// delivers the test's chunks, the recording converter takes the output, and
// DestroyJob at the end must leave no block or module behind.
#ifndef SECTEX_TESTS_MODULE_BEGUN_JOB_H
#define SECTEX_TESTS_MODULE_BEGUN_JOB_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/interface/export_job.h"
#include "module/interface/lifecycle.h"
#include "tests/support/fake_host.h"
#include "tests/support/recording_converter.h"
#include "tests/support/scripted_reader.h"
#include "tests/support/streams.h"
#include "tests/support/token_builder.h"

namespace sectex::test {

class BegunJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reader_.Install(host_);
    converter_.Install(host_);
  }
  void TearDown() override {
    DestroyJob(job_);
    EXPECT_EQ(host_.liveBlocks(), 0u);
    EXPECT_EQ(host_.badFrees(), 0);
    EXPECT_EQ(host_.liveModules(), 0);
  }
  // Begins the job on the chunks, read one by one; the last ends the stream.
  int32_t Begin(const std::vector<Tokens> &chunks, int32_t outputKind = SX_OUTPUT_HTML) {
    for (const Tokens &chunk : chunks) reader_.chunks.push_back({chunk.bytes(), 10, 0});
    if (!reader_.chunks.empty()) reader_.chunks.back().status = 100;
    job_ = CreateJob(host_.handle(), host_.context(), &error_, FakeHost::notify());
    return BeginJob(job_, input_.object(), identity_, outputKind, options_, &settings_, &error_);
  }

  FakeHost host_;
  ScriptedReader reader_;
  RecordingConverter converter_;
  InputStream input_;
  sx_word identity_[SX_IDENTITY_WORDS] = {};
  sx_word options_[SX_OPTIONS_WORDS] = {};
  HeadingSettings settings_{};
  ExportJob *job_ = nullptr;
  int32_t error_ = -1;
};

}  // namespace sectex::test

#endif
