// The tables the host takes after BeginJob, and raw chunks for jobs that
// ran no first pass.
#include "module/interface/host_queries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/module/begun_job.h"

namespace sectex::test {
namespace {

// Runs jobs against a fake host and reader and checks the tables that the host can take. In these
// calls a last argument of 0 fetches a table and 1 releases it.
class HostQueriesTest : public BegunJobTest {
 protected:
  // The name list as (id, text) pairs; "<null>" for an entry without text.
  std::vector<std::pair<int32_t, std::string>> NameList(int32_t *result = nullptr) {
    // Filled with 7 so that the checks see whether the call really writes both words, even for an
    // empty list.
    sx_word list[2] = {7, 7};
    const int32_t answer = GetNameList(job_, list, 0);
    if (result) *result = answer;
    std::vector<std::pair<int32_t, std::string>> names;
    // The second word carries the address of the entry array, and it is 0 exactly when the count
    // is 0.
    const auto *entries = reinterpret_cast<const NameEntry *>(list[1]);
    for (sx_word i = 0; i < list[0]; ++i)
      names.push_back({entries[i].nameId, entries[i].text ? entries[i].text : "<null>"});
    EXPECT_EQ(list[1] == 0, list[0] == 0);
    // The texts were copied into strings before this, because the entries must not be read after
    // their release.
    GetNameList(job_, list, 1);
    EXPECT_EQ(list[0], 0u);
    EXPECT_EQ(list[1], 0u);
    return names;
  }
};

using Names = std::vector<std::pair<int32_t, std::string>>;

TEST_F(HostQueriesTest, SectionTableCountAndArray) {
  ASSERT_EQ(Begin({Tokens().Text("body").ParagraphEnd()}), 1);
  // The fill value shows which words the call writes; word 1 has to keep it.
  std::vector<sx_word> record(SX_SECTION_TABLE_WORDS, 0xAB);
  EXPECT_EQ(GetSectionTable(job_, record.data()), 1);
  EXPECT_EQ(record[SX_SECTION_TABLE_COUNT], 1u);
  EXPECT_EQ(record[SX_SECTION_TABLE_ARRAY], reinterpret_cast<sx_word>(job_->sections));
  EXPECT_EQ(record[1], 0xABu);
}

// The table is handed out once. Releasing it writes nothing to the caller's words and leaves the
// flag set, so a later fetch gives an empty table.
TEST_F(HostQueriesTest, LinkTableHandOutAndRelease) {
  ASSERT_EQ(Begin({Tokens().LinkTarget(3).Text("a").ParagraphEnd().LinkTarget(4).ParagraphEnd()}), 1);
  sx_word out[2] = {};
  EXPECT_EQ(GetLinkTable(job_, out, 0), 1);
  EXPECT_EQ(out[0], 2u);
  EXPECT_EQ(out[1], reinterpret_cast<sx_word>(job_->linkTargets));
  EXPECT_EQ(job_->linkTableHandedOut, 1);
  sx_word untouched[2] = {9, 9};
  EXPECT_EQ(GetLinkTable(job_, untouched, 1), 1);
  EXPECT_EQ(untouched[0], 9u);
  EXPECT_EQ(job_->linkTableHandedOut, 1);
  EXPECT_EQ(GetLinkTable(job_, out, 0), 1);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 0u);
}

TEST_F(HostQueriesTest, NameListFetchesMissingNamesAndAppendsDetectedLinks) {
  options_[SX_OPT_AUTO_HYPERLINKS] = 1;
  reader_.names = {{10, "first"}, {11, "second"}, {13, "fourth"}};
  ASSERT_EQ(Begin({Tokens()
                       .LinkStart(10)
                       .LinkEnd()
                       .LinkStart(11)
                       .LinkEnd()
                       .LinkStart(12)
                       .LinkEnd()
                       .LinkStart(13)
                       .LinkEnd()
                       .Text("see www.a.org")
                       .ParagraphEnd()}),
            1);
  // The reader cannot give name 12: filling stops there, the list is whole.
  EXPECT_EQ(NameList(),
            (Names{{10, "first"}, {11, "second"}, {12, "<null>"}, {13, "<null>"}, {-1, "www.a.org"}}));
  EXPECT_EQ(reader_.nameRequests, (std::vector<int32_t>{10, 11, 12}));
  // Texts already fetched are kept; the reader is asked again from 12.
  reader_.names[12] = "third";
  EXPECT_EQ(NameList(),
            (Names{{10, "first"}, {11, "second"}, {12, "third"}, {13, "fourth"}, {-1, "www.a.org"}}));
  EXPECT_EQ(reader_.nameRequests, (std::vector<int32_t>{10, 11, 12, 12, 13}));
}

// Having no names is a success with an empty list, and a null list pointer is accepted for fetch
// and release alike.
TEST_F(HostQueriesTest, NameListEdges) {
  ASSERT_EQ(Begin({Tokens().Text("plain").ParagraphEnd()}), 1);
  int32_t result = 0;
  EXPECT_EQ(NameList(&result), Names{});
  EXPECT_EQ(result, 1);
  EXPECT_EQ(GetNameList(job_, nullptr, 1), 1);
  EXPECT_EQ(GetNameList(job_, nullptr, 0), 1);
}

// Answers 0, which counts as success, but fills the whole buffer and leaves no room for a
// terminator.
extern "C" int32_t UnterminatedName(void *, int32_t, char *buffer, int32_t size) {
  std::memset(buffer, 'n', static_cast<size_t>(size));
  return 0;
}

TEST_F(HostQueriesTest, NameNotTerminatedByTheReaderIsCut) {
  ASSERT_EQ(Begin({Tokens().LinkStart(1).LinkEnd().ParagraphEnd()}), 1);
  // Replaced after the job has begun, so only the name request meets this reader.
  job_->reader[SX_READER_GET_NAME] = reinterpret_cast<sx_word>(UnterminatedName);
  const Names names = NameList();
  ASSERT_EQ(names.size(), 1u);
  // The text has to end at 4096 characters instead of running on past the buffer.
  EXPECT_EQ(names[0].second, std::string(4096, 'n'));
}

// A failure in either of the two allocations gives result 0 and an empty list. Each failure is for
// one attempt only, so the last call succeeds and shows that the job is still usable.
TEST_F(HostQueriesTest, NameListFailsCleanlyWithoutMemory) {
  reader_.names = {{1, "one"}};
  ASSERT_EQ(Begin({Tokens().LinkStart(1).LinkEnd().ParagraphEnd()}), 1);
  host_.FailAllocation(host_.allocationAttempts() + 1);  // the name's copy
  int32_t result = 1;
  EXPECT_EQ(NameList(&result), Names{});
  EXPECT_EQ(result, 0);
  host_.FailAllocation(host_.allocationAttempts() + 2);  // the list's array, after the copy
  EXPECT_EQ(NameList(&result), Names{});
  EXPECT_EQ(result, 0);
  EXPECT_EQ(NameList(&result), (Names{{1, "one"}}));
}

class RawChunkTest : public HostQueriesTest, public ::testing::WithParamInterface<int32_t> {};

// For these output kinds BeginJob runs no first pass, so all tables are empty and the host reads
// the chunks itself. The end flag is 0 after the first chunk and 1 with the last.
TEST_P(RawChunkTest, JobsWithoutFirstPassReadRawChunks) {
  reader_.chunks = {{Tokens().Text("one").bytes(), 40, 0},
                    {Tokens().Text("two").ParagraphEnd().bytes(), 100, 0}};
  job_ = CreateJob(host_.handle(), host_.context(), &error_, FakeHost::notify());
  ASSERT_EQ(BeginJob(job_, input_.object(), identity_, GetParam(), options_, &settings_, &error_), 1);
  sx_word table[SX_SECTION_TABLE_WORDS] = {};
  GetSectionTable(job_, table);
  EXPECT_EQ(table[0], 0u);
  sx_word links[2] = {5, 5};
  GetLinkTable(job_, links, 0);
  EXPECT_EQ(links[0], 0u);
  EXPECT_EQ(NameList(), Names{});

  const uint8_t *data = nullptr;
  int32_t length = -1, end = -1;
  ASSERT_EQ(ReadRawChunk(job_, &data, &length, &end), 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), length), Tokens().Text("one").bytes());
  EXPECT_EQ(end, 0);
  const uint8_t *first = data;
  ASSERT_EQ(ReadRawChunk(job_, &data, &length, &end), 1);
  // Both chunks come in the same buffer, so a host must be done with one before it asks for the
  // next.
  EXPECT_EQ(data, first);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(data), length),
            Tokens().Text("two").ParagraphEnd().bytes());
  EXPECT_EQ(end, 1);
}

INSTANTIATE_TEST_SUITE_P(OutputKinds, RawChunkTest,
                         ::testing::Values(SX_OUTPUT_TEXT, SX_OUTPUT_RAW3, SX_OUTPUT_RAW4));

TEST_F(HostQueriesTest, RawChunkFailures) {
  reader_.chunks = {{"", 0, 4}};
  job_ = CreateJob(host_.handle(), host_.context(), &error_, FakeHost::notify());
  ASSERT_EQ(BeginJob(job_, input_.object(), identity_, SX_OUTPUT_RAW3, options_, &settings_, &error_), 1);
  const uint8_t *data = nullptr;
  int32_t length = 0, end = 0;
  // Every allocation from the next one on fails, so the first read stops for lack of memory.
  host_.FailAllocationsFrom(host_.allocationAttempts() + 1);
  EXPECT_EQ(ReadRawChunk(job_, &data, &length, &end), 0);
  // With memory back, the second 0 can only come from the reader.
  host_.StopFailing();
  EXPECT_EQ(ReadRawChunk(job_, &data, &length, &end), 0);  // the reader's read fails
}

}  // namespace
}  // namespace sectex::test
