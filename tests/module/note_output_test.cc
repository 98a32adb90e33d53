// Note and reference output: the eight modes, the anchor selection, the
// separators of the two list kinds, and what failures leave.
#include "module/output/note_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "module/analysis/notes_links.h"
#include "tests/module/begun_job.h"

namespace sectex::test {
namespace {

// Records notes and references at chosen anchors, gives the fake reader a sub-stream for the ids
// that should be found, then calls WriteNotes with a key and a mode. The outcome shows in the text
// in out_, the runs in converter_.begins and the opens and closes the reader logged. The mode's
// low two bits pick the list: 0 and 1 the note lists, 3 and 2 the references of subtypes 6 and 7.
// Modes 6 and 7 write a whole reference list whatever the key.
struct Entry {
  int32_t id;
  int32_t anchor;
};

class NoteOutputTest : public BegunJobTest {
 protected:
  void SetUp() override {
    BegunJobTest::SetUp();
    converter_.paragraphEndText = "|";
    ASSERT_EQ(Begin({Tokens().Text("body").ParagraphEnd()}), 1);
    // Cleared after Begin so that the body paragraph does not count: Runs() and begins[0] then
    // speak of Write alone.
    converter_.begins.clear();
    converter_.events.clear();
  }
  // Note list 0 or 1, or the reference lists of Field subtypes 6 and 7.
  void Notes(int32_t list, const std::vector<Entry> &entries) {
    // AddNoteRef takes the anchor from job_->anchorCount, so the count is set for each entry and
    // put back afterwards.
    const int32_t anchors = job_->anchorCount;
    for (const Entry &e : entries) {
      job_->anchorCount = e.anchor;
      AddNoteRef(job_, e.id, list, 0);
    }
    job_->anchorCount = anchors;
  }
  void Refs(RefList *list, const std::vector<Entry> &entries) {
    const int32_t anchors = job_->anchorCount;
    for (const Entry &e : entries) {
      job_->anchorCount = e.anchor;
      AddRef(job_, e.id, list);
    }
    job_->anchorCount = anchors;
  }
  // A sub-stream of one text run per piece, read one run per chunk.
  void Body(int32_t kind, int32_t id, const std::vector<std::string> &pieces) {
    Tokens tokens;
    size_t largest = 0;
    for (const std::string &piece : pieces) {
      tokens.Text(piece);
      // One chunk size serves the whole stream, so tests that count chunks use pieces of equal
      // length: aa, bb and cc give 2 + 9 = 11.
      largest = std::max(largest, piece.size() + 9);
    }
    reader_.SetSubStream(kind, id, tokens, largest);
  }
  void Body(int32_t kind, int32_t id, const char *text) { Body(kind, id, std::vector<std::string>{text}); }
  int32_t Write(int32_t key, int32_t mode) { return WriteNotes(job_, out_.object(), key, mode); }
  int Runs() const { return static_cast<int>(converter_.begins.size()); }

  OutputStream out_;
};

TEST_F(NoteOutputTest, NotesOfTheSectionAtTheKey) {
  Notes(0, {{1, 3}, {2, 3}, {3, 7}, {4, 12}});
  Body(0, 3, "seven");
  EXPECT_EQ(Write(7, 0), 1);
  EXPECT_EQ(out_.text(), "seven");
  ASSERT_EQ(Runs(), 1);
  EXPECT_EQ(converter_.begins[0].noteMode, 1u);
  EXPECT_EQ(converter_.begins[0].fontSize, 12);
  // The run carried mode bit 1, yet the job's flag is 0 again once WriteNotes has returned.
  EXPECT_EQ(job_->noteModeFlag, 0u);
  // No anchor equals 9: the greatest below it.
  out_.Clear();
  EXPECT_EQ(Write(9, 4), 1);
  EXPECT_EQ(out_.text(), "seven");
  EXPECT_EQ(converter_.begins.back().noteMode, 4u);
  EXPECT_EQ(reader_.subStreamOpens, (std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {0, 3}}));
}

// The lowest anchor is 3, so neither key has an anchor to fall back to. Notes answer 0 here, while
// a reference list without a match answers 1.
TEST_F(NoteOutputTest, KeyBelowEveryAnchorSelectsNothing) {
  Notes(0, {{1, 3}, {2, 7}});
  Body(0, 1, "three");
  EXPECT_EQ(Write(2, 0), 0);
  EXPECT_EQ(Write(-100, 0), 0);
  EXPECT_EQ(Runs(), 0);
  EXPECT_TRUE(reader_.subStreamOpens.empty());
}

TEST_F(NoteOutputTest, SecondListUsesKindOne) {
  Notes(1, {{8, 0}});
  Body(1, 8, "endnote");
  EXPECT_EQ(Write(0, 5), 1);
  EXPECT_EQ(out_.text(), "endnote");
  EXPECT_EQ(converter_.begins[0].noteMode, 8u);
  EXPECT_EQ(reader_.subStreamCloses, std::vector<int32_t>{1});
}

TEST_F(NoteOutputTest, NotesGoChunkByChunkWithTheSeparatorAsARunOfItsOwn) {
  // The middle entry must not add a separator either: the text is aabbcc|d, not aabbcc||d.
  Notes(0, {{1, 2}, {-1, 2}, {2, 2}});
  Body(0, 1, {"aa", "bb", "cc"});  // three chunks
  Body(0, 2, "d");
  EXPECT_EQ(Write(2, 0), 1);
  EXPECT_EQ(out_.text(), "aabbcc|d");
  EXPECT_EQ(Runs(), 5);  // three chunks, the separator, the second note
  // The entry without a note is never opened.
  EXPECT_EQ(reader_.subStreamOpens, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {0, 2}}));
}

TEST_F(NoteOutputTest, NoteThatCannotBeOpenedIsSkippedWithoutSeparator) {
  // Note 2 gets no body, so its open fails. That is no error for the call, and the list goes on
  // with note 3.
  Notes(0, {{1, 0}, {2, 0}, {3, 0}});
  Body(0, 1, "one");
  Body(0, 3, "three");
  EXPECT_EQ(Write(0, 0), 1);
  EXPECT_EQ(out_.text(), "one|three");
}

TEST_F(NoteOutputTest, ReferencesAtTheKeyOrAll) {
  Refs(&job_->subtype6Refs, {{5, 0}, {6, 2}, {7, 2}});
  Refs(&job_->subtype7Refs, {{5, 2}});
  Body(2, 5, "c5");
  Body(2, 6, {"xx", "yy"});
  Body(2, 7, "c7");
  Body(3, 5, "r5");
  // The runs are xx, yy and |c7, three in all; a separator sent as its own run, as for notes,
  // would make four.
  EXPECT_EQ(Write(2, 3), 1);
  EXPECT_EQ(out_.text(), "xxyy|c7");
  // The separator travels with the entry's first chunk.
  EXPECT_EQ(Runs(), 3);
  EXPECT_EQ(converter_.begins[0].noteMode, 16u);
  out_.Clear();
  // Key 99 matches no anchor, yet mode 7 writes the entries of anchors 0 and 2 alike.
  EXPECT_EQ(Write(99, 7), 1);
  EXPECT_EQ(out_.text(), "c5|xxyy|c7");
  EXPECT_EQ(converter_.begins.back().noteMode, 64u);
  out_.Clear();
  EXPECT_EQ(Write(2, 2), 1);
  EXPECT_EQ(out_.text(), "r5");
  EXPECT_EQ(Write(0, 6), 1);
  EXPECT_EQ(converter_.begins.back().noteMode, 128u);
  // No entry at the key: nothing, and still 1.
  const int runs = Runs();
  // References need an exact anchor: key 1 does not fall back to the entry at anchor 0 as a note
  // key would.
  EXPECT_EQ(Write(1, 3), 1);
  EXPECT_EQ(Runs(), runs);
}

TEST_F(NoteOutputTest, ModesOutOfRangeAndMissingLists) {
  EXPECT_EQ(Write(0, 8), 0);
  EXPECT_EQ(Write(0, -1), 0);
  EXPECT_EQ(job_->noteModeFlag, 0u);
  EXPECT_EQ(Write(0, 0), 0);  // no notes block
  EXPECT_EQ(Write(0, 7), 0);  // no reference list
  // This creates the notes block, so mode 1 gets past the missing block and stops at the empty
  // second list.
  Notes(0, {{1, 0}});
  EXPECT_EQ(Write(0, 1), 0);  // the second list has no entries
  EXPECT_EQ(Runs(), 0);
}

TEST_F(NoteOutputTest, OutputStreamIsSetOnlyWhenSomethingWasForwarded) {
  OutputStream earlier;
  job_->outputStream = earlier.object();
  Notes(0, {{1, 0}});
  Refs(&job_->subtype6Refs, {{1, 4}});
  // The reference sits at anchor 4, not 0. A result of 1 therefore does not tell a caller that
  // outputStream was set.
  EXPECT_EQ(Write(0, 3), 1);  // nothing forwarded
  EXPECT_EQ(job_->outputStream, earlier.object());
  Body(0, 1, "n");
  EXPECT_EQ(Write(0, 0), 1);
  EXPECT_EQ(job_->outputStream, out_.object());
}

TEST_F(NoteOutputTest, FailedReadClosesTheSubStream) {
  Notes(0, {{1, 0}, {2, 0}});
  Refs(&job_->subtype7Refs, {{1, 0}, {2, 0}});
  Body(0, 1, "one");
  reader_.subStreams[{0, 2}] = {{"", 0, 5}};
  EXPECT_EQ(Write(0, 0), 0);
  // Note 1 stays written, and no separator follows it because note 2 delivered nothing.
  EXPECT_EQ(out_.text(), "one");
  EXPECT_EQ(reader_.subStreamCloses, (std::vector<int32_t>{0, 0}));
  reader_.subStreams[{3, 1}] = {{"", 0, 5}};
  // A failed read ends the list, unlike a failed open: reference 2 is readable but is not reached.
  Body(3, 2, "never");
  EXPECT_EQ(Write(0, 6), 0);
  EXPECT_EQ(reader_.subStreamCloses, (std::vector<int32_t>{0, 0, 3}));
  EXPECT_EQ(out_.text(), "one");
}

TEST_F(NoteOutputTest, ReaderWithoutSubStreamsOrMemory) {
  Notes(0, {{1, 0}});
  Body(0, 1, "one");
  host_.FailAllocation(host_.allocationAttempts() + 1);
  EXPECT_EQ(Write(0, 0), 0);
  job_->reader[SX_READER_OPEN_SUBSTREAM] = 0;
  EXPECT_EQ(Write(0, 0), 0);
  EXPECT_EQ(Write(0, 7), 0);
  EXPECT_EQ(Runs(), 0);
}

}  // namespace
}  // namespace sectex::test
