// Notes, reference lists, link targets and names as the scanner records
// them, and the re-anchoring at the end of the first pass.
#include "module/analysis/notes_links.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "module/analysis/dispatch.h"
#include "module/analysis/segment_records.h"
#include "module/interface/host_access.h"
#include "module/interface/host_queries.h"
#include "tests/module/bare_job.h"
#include "tests/support/token_builder.h"

namespace sectex::test {
namespace {

struct Note {
  int32_t id;
  int32_t anchor;
  uint8_t kind;
  bool operator==(const Note &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Note &n) {
  return out << "{" << n.id << "," << n.anchor << "," << int(n.kind) << "}";
}

class NotesLinksTest : public ::testing::Test {
 protected:
  // Scans the tokens as one chunk at anchor count `anchor`.
  int32_t Scan(const Tokens &tokens, int32_t anchor = 0) {
    t.job->anchorCount = anchor;
    const std::string bytes = tokens.bytes();
    return ScanChunk(t.job, t.Chunk(bytes), static_cast<uint32_t>(bytes.size()));
  }
  std::vector<Note> Notes(int list) const {
    std::vector<Note> notes;
    const NoteLists *lists = t.job->noteLists;
    if (!lists) return notes;
    const NoteRef *entries = list == 0 ? lists->list0 : lists->list1;
    const int32_t count = list == 0 ? lists->count0 : lists->count1;
    for (int32_t i = 0; i < count; ++i)
      notes.push_back({entries[i].noteId, entries[i].anchor, entries[i].kindByte});
    return notes;
  }
  static std::vector<std::pair<int32_t, int32_t>> Refs(const RefList &list) {
    std::vector<std::pair<int32_t, int32_t>> refs;
    for (int32_t i = 0; i < list.count; ++i) refs.push_back({list.entries[i].refId, list.entries[i].anchor});
    return refs;
  }
  // Sections with these first anchors and sub-section anchors, from the
  // host's allocator as the section index keeps them.
  void SetSections(const std::vector<std::pair<int32_t, std::vector<int32_t>>> &sections) {
    auto count = static_cast<int32_t>(sections.size());
    t.job->sections = static_cast<SectionEntry *>(HostAlloc(t.job, sizeof(SectionEntry) * count));
    for (int32_t i = 0; i < count; ++i) {
      SectionEntry &entry = t.job->sections[i];
      entry = SectionEntry{};
      entry.firstAnchor = sections[i].first;
      const auto &subs = sections[i].second;
      entry.subCount = static_cast<int32_t>(subs.size());
      if (subs.empty()) continue;
      entry.subEntries =
          static_cast<SubSectionEntry *>(HostAlloc(t.job, sizeof(SubSectionEntry) * subs.size()));
      for (size_t k = 0; k < subs.size(); ++k)
        entry.subEntries[k] = SubSectionEntry{2, subs[k], nullptr, 0, {}};
    }
    t.job->sectionCount = t.job->sectionCapacity = count;
  }

  BareJob t;
};

TEST_F(NotesLinksTest, NotePairRecordsOneNoteInEachList) {
  ASSERT_EQ(Scan(Tokens().NotePair(3, 4, 9), 2), 1);
  EXPECT_EQ(Notes(0), (std::vector<Note>{Note{4, 2, 3}}));
  EXPECT_EQ(Notes(1), (std::vector<Note>{Note{9, 2, 3}}));
}

TEST_F(NotesLinksTest, RepeatedNoteAtTheSameAnchorIsRecordedOnce) {
  ASSERT_EQ(Scan(Tokens().FieldNote(FIELD_NOTE1, 4).FieldNote(FIELD_NOTE1, 4, 1)), 1);
  ASSERT_EQ(Scan(Tokens().FieldNote(FIELD_NOTE2, 4), 1), 1);
  EXPECT_EQ(Notes(0), (std::vector<Note>{Note{4, 0, 0}}));
  EXPECT_EQ(Notes(1), (std::vector<Note>{Note{4, 1, 0}}));
}

TEST_F(NotesLinksTest, NoteIdMinusTwoRepeatsThePreviousNote) {
  ASSERT_EQ(Scan(Tokens().FieldNote(FIELD_NOTE1, -2, 1)), 1);
  EXPECT_EQ(Notes(0), (std::vector<Note>{Note{-1, 0, 1}}));
  t.job->noteLists->count0 = 0;

  ASSERT_EQ(Scan(Tokens().FieldNote(FIELD_NOTE1, 3, 1).FieldNote(FIELD_NOTE1, 5, 2)), 1);
  ASSERT_EQ(Scan(Tokens().FieldNote(FIELD_NOTE1, -2, 1)), 1);  // {3, 0} exists
  EXPECT_EQ(Notes(0).size(), 2u);
  ASSERT_EQ(Scan(Tokens().FieldNote(FIELD_NOTE1, -2, 1), 2), 1);
  EXPECT_EQ(Notes(0).back(), (Note{3, 2, 1}));
  // The last entry has this anchor and kind: nothing, not even a lookup.
  ASSERT_EQ(Scan(Tokens().FieldNote(FIELD_NOTE1, -2, 1), 2), 1);
  // No entry of kind 7: the last entry's id.
  ASSERT_EQ(Scan(Tokens().FieldNote(FIELD_NOTE1, -2, 7), 3), 1);
  EXPECT_EQ(Notes(0), (std::vector<Note>{{3, 0, 1}, {5, 0, 2}, {3, 2, 1}, {3, 3, 7}}));
}

TEST_F(NotesLinksTest, NoteIdsOfAnyValueAreKept) {
  ASSERT_EQ(Scan(Tokens().NotePair(0, INT32_MIN, INT32_MAX).FieldNote(FIELD_NOTE1, -7)), 1);
  EXPECT_EQ(Notes(0), (std::vector<Note>{{INT32_MIN, 0, 0}, {-7, 0, 0}}));
  EXPECT_EQ(Notes(1), (std::vector<Note>{{INT32_MAX, 0, 0}}));
}

TEST_F(NotesLinksTest, ReferencesOncePerAnchor) {
  ASSERT_EQ(Scan(Tokens().FieldRef(FIELD_REF6, 12).FieldRef(FIELD_REF6, 12).FieldRef(FIELD_REF7, 12)), 1);
  ASSERT_EQ(Scan(Tokens().FieldRef(FIELD_REF6, 12), 1), 1);
  using Refs_ = std::vector<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(Refs(t.job->subtype6Refs), (Refs_{{12, 0}, {12, 1}}));
  EXPECT_EQ(Refs(t.job->subtype7Refs), (Refs_{{12, 0}}));
  EXPECT_EQ(t.job->subtype6Refs.capacity, 10);
}

TEST_F(NotesLinksTest, FieldSubtypes) {
  EXPECT_EQ(Scan(Tokens().FieldPlain(2)), 0);
  EXPECT_EQ(Scan(Tokens().FieldPlain(11)), 0);
  EXPECT_EQ(Scan(Tokens().FieldPlain(8).FieldPlain(9).FieldPlain(10)), 1);
  // Subtypes 3 and 4 apply the pending formatting.
  ASSERT_EQ(Scan(Tokens().Font(5, 30).FieldPlain(3)), 1);
  EXPECT_EQ(t.job->format.fontSize, 30);
  ASSERT_EQ(Scan(Tokens().Font(6, 40).FieldPlain(4)), 1);
  EXPECT_EQ(t.job->format.fontId, 6u);
  // Too short for what the subtype reads, or no subtype at all.
  EXPECT_EQ(Scan(Tokens().Token(TOKEN_FIELD, U8(FIELD_NOTE1) + U8(0))), 0);
  EXPECT_EQ(Scan(Tokens().Token(TOKEN_FIELD, U8(FIELD_REF6))), 0);
  EXPECT_EQ(Scan(Tokens().Token(TOKEN_FIELD)), 0);
  EXPECT_EQ(Scan(Tokens().Token(TOKEN_NOTE_PAIR, std::string(20, '\0'))), 0);
}

TEST_F(NotesLinksTest, LinkTargetsTakeTheLastSectionsAnchors) {
  // No section yet: anchors 0 and 0.
  ASSERT_EQ(Scan(Tokens().LinkTarget(70)), 1);
  SetSections({{0, {}}, {3, {4, 6}}});
  // The first target of the table already takes the sections' anchors too.
  GetLinkTable(t.job, nullptr, 1);
  t.job->pendingLinkTargets = 0;  // as a paragraph end leaves it
  ASSERT_EQ(Scan(Tokens().LinkTarget(71)), 1);
  ASSERT_EQ(t.job->linkTargetCount, 1);
  const LinkTargetEntry &first = t.job->linkTargets[0];
  EXPECT_EQ(first.sectionAnchor, 3);
  EXPECT_EQ(first.headingAnchor, 6);
  ASSERT_EQ(first.idCount, 1);
  EXPECT_EQ(first.ids[0], 71);
  EXPECT_EQ(t.job->linkFlags & 1u, 1u);
  EXPECT_EQ(t.job->pendingLinkTargets, 1);
  EXPECT_EQ(t.job->linkTargetInParagraph, 1);

  t.job->sections[1].subCount = 0;
  ASSERT_EQ(Scan(Tokens().LinkTarget(72)), 1);
  EXPECT_EQ(t.job->linkTargets[1].headingAnchor, 3);
  EXPECT_EQ(t.job->pendingLinkTargets, 2);
}

TEST_F(NotesLinksTest, LinkStartsWithReaderIdsBecomeNames) {
  ASSERT_EQ(
      Scan(Tokens().LinkStart(-3).LinkStart(5, 0, 0, 1).LinkStart(0).LinkStart(7).LinkStart(0).LinkEnd()), 1);
  ASSERT_EQ(t.job->nameCount, 3);
  EXPECT_EQ(t.job->nameEntries[0].nameId, 0);
  EXPECT_EQ(t.job->nameEntries[1].nameId, 7);
  EXPECT_EQ(t.job->nameEntries[2].nameId, 0);
  EXPECT_EQ(t.job->nameEntries[2].text, nullptr);
  EXPECT_EQ(t.job->nameCapacity, 5);
  // A link start too short for its words fails the scan.
  EXPECT_EQ(Scan(Tokens().Token(TOKEN_LINK, U8(LINK_START) + I32(1))), 0);
  EXPECT_EQ(Scan(Tokens().Token(TOKEN_LINK, U8(LINK_TARGET))), 0);
}

TEST_F(NotesLinksTest, TablesGrowByTheirSteps) {
  for (int i = 0; i < 6; ++i) AddLinkTarget(t.job, i);
  for (int i = 0; i < 6; ++i) AddName(t.job, i);
  for (int i = 0; i < 11; ++i) AddNoteRef(t.job, i, 0, 0);
  EXPECT_EQ(t.job->linkTargetCapacity, 10);
  EXPECT_EQ(t.job->nameCapacity, 10);
  EXPECT_EQ(t.job->noteLists->capacity0, 20);
  // New entries are zeroed.
  EXPECT_EQ(t.job->linkTargets[9].ids, nullptr);
  EXPECT_EQ(t.job->nameEntries[9].text, nullptr);
}

// Every list keeps what it has when it cannot grow; only the new item is lost.
TEST_F(NotesLinksTest, FailedGrowthKeepsTheList) {
  for (int i = 0; i < 5; ++i) {
    AddLinkTarget(t.job, i);
    AddName(t.job, i);
  }
  for (int i = 0; i < 10; ++i) {
    AddNoteRef(t.job, i, 1, 0);
    AddRef(t.job, i, &t.job->subtype7Refs);
  }
  const auto fail = [&] { t.host.FailAllocation(t.host.allocationAttempts() + 1); };
  fail();
  AddLinkTarget(t.job, 99);
  fail();
  AddName(t.job, 99);
  fail();
  EXPECT_EQ(AddNoteRef(t.job, 99, 1, 0), 0);
  fail();
  EXPECT_EQ(AddRef(t.job, 99, &t.job->subtype7Refs), 0);
  EXPECT_EQ(t.job->linkTargetCount, 5);
  EXPECT_EQ(t.job->linkTargets[4].ids[0], 4);
  EXPECT_EQ(t.job->nameCount, 5);
  EXPECT_EQ(t.job->nameEntries[4].nameId, 4);
  EXPECT_EQ(t.job->noteLists->count1, 10);
  EXPECT_EQ(t.job->noteLists->list1[9].noteId, 9);
  EXPECT_EQ(t.job->subtype7Refs.count, 10);
  // A failed id array keeps the target, with no id.
  AddLinkTarget(t.job, 100);
  fail();
  AddLinkTarget(t.job, 101);
  AddLinkTarget(t.job, 102);
  EXPECT_EQ(t.job->linkTargetCount, 8);
  EXPECT_EQ(t.job->linkTargets[6].idCount, 0);
  EXPECT_EQ(t.job->linkTargets[6].ids, nullptr);
  EXPECT_EQ(t.job->linkTargets[7].ids[0], 102);
}

TEST_F(NotesLinksTest, NoNotesBlockRecordsNothing) {
  t.host.FailAllocation(t.host.allocationAttempts() + 1);
  EXPECT_EQ(AddNoteRef(t.job, 1, 0, 0), 0);
  EXPECT_EQ(t.job->noteLists, nullptr);
  EXPECT_EQ(AddNoteRef(t.job, 1, 0, 0), 1);
}

// A reference recorded at anchor count a was met after anchor a - 1 was
// made: it belongs to the section that holds anchor a - 1.
struct ReanchorCase {
  const char *name;
  std::vector<int32_t> sections;  // first anchors
  std::vector<int32_t> anchors;   // anchor counts when the references were met
  std::vector<int32_t> expected;  // anchors of notes and references after re-anchoring
};

class ReanchorTest : public NotesLinksTest, public ::testing::WithParamInterface<ReanchorCase> {};

TEST_P(ReanchorTest, MovesReferencesToTheirSections) {
  const ReanchorCase &c = GetParam();
  std::vector<std::pair<int32_t, std::vector<int32_t>>> sections;
  for (int32_t first : c.sections) sections.push_back({first, {}});
  SetSections(sections);
  for (size_t i = 0; i < c.anchors.size(); ++i) {
    t.job->anchorCount = c.anchors[i];
    AddNoteRef(t.job, static_cast<int32_t>(i), 0, 0);
    AddNoteRef(t.job, static_cast<int32_t>(i), 1, 0);
    AddRef(t.job, static_cast<int32_t>(i), &t.job->subtype6Refs);
  }
  ReanchorNotes(t.job);
  ReanchorRefList(t.job, &t.job->subtype6Refs);
  std::vector<int32_t> notes, seconds, refs;
  for (const Note &n : Notes(0)) notes.push_back(n.anchor);
  for (const Note &n : Notes(1)) seconds.push_back(n.anchor);
  for (const auto &r : Refs(t.job->subtype6Refs)) refs.push_back(r.second);
  EXPECT_EQ(notes, c.expected);
  EXPECT_EQ(seconds, c.expected);
  EXPECT_EQ(refs, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, ReanchorTest,
    ::testing::Values(ReanchorCase{"ThreeSections", {0, 2, 5}, {1, 2, 4, 6}, {0, 0, 2, 5}},
                      // Each body note follows its section's own anchor.
                      ReanchorCase{"SectionsWithoutSubSections", {0, 1, 2}, {1, 2, 3}, {0, 1, 2}},
                      // Anchor 1 is a sub-section of the first section.
                      ReanchorCase{
                          "SubSectionNotesStayInTheirSection", {0, 2, 3}, {1, 2, 3, 4}, {0, 0, 2, 3}},
                      ReanchorCase{"OneSection", {0}, {0, 3}, {0, 0}},
                      ReanchorCase{"BeforeTheFirstSection", {2, 5}, {1, 7}, {2, 5}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(NotesLinksTest, ReanchoringWithoutSectionsChangesNothing) {
  AddNoteRef(t.job, 1, 0, 0);
  AddRef(t.job, 1, &t.job->subtype7Refs);
  t.job->noteLists->list0[0].anchor = 4;
  t.job->subtype7Refs.entries[0].anchor = 4;
  ReanchorNotes(t.job);
  ReanchorRefList(t.job, &t.job->subtype7Refs);
  EXPECT_EQ(t.job->noteLists->list0[0].anchor, 4);
  EXPECT_EQ(t.job->subtype7Refs.entries[0].anchor, 4);
}

// The lists hold what scanning every earlier entry gives: each (id, anchor)
// once, note id -2 standing for the latest note of its kind, in the order
// met; also past the growth of the index beside them, and after a failed
// allocation (which may only lose the one reference made at that moment).
TEST_F(NotesLinksTest, ManyReferencesGiveWhatScanningGives) {
  std::vector<Note> notes;
  std::vector<std::pair<int32_t, int32_t>> refs;
  uint32_t seed = 7;
  const auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16 & 0x7fff; };
  constexpr int kFailureAt = 3000;
  for (int i = 0; i < 6000; ++i) {
    if (i == kFailureAt) t.host.FailAllocation(t.host.allocationAttempts() + 1);
    if (next() % 40 == 0) ++t.job->anchorCount;
    const int32_t anchor = t.job->anchorCount;
    const auto kind = static_cast<uint8_t>(next() % 3);
    const int32_t given = next() % 10 == 0 ? -2 : static_cast<int32_t>(next() % 900);

    int32_t id = given;
    bool skip = false;
    if (given == -2) {
      skip = !notes.empty() && notes.back().anchor == anchor && notes.back().kind == kind;
      id = notes.empty() ? -1 : notes.back().id;
      for (auto n = notes.rbegin(); n != notes.rend(); ++n)
        if (n->kind == kind) {
          id = n->id;
          break;
        }
    }
    for (const Note &n : notes) skip = skip || (n.id == id && n.anchor == anchor);
    const bool recorded = AddNoteRef(t.job, given, 0, kind) == 1;
    if (recorded) notes.push_back({id, anchor, kind});
    if (skip || i != kFailureAt) {
      EXPECT_EQ(recorded, !skip) << "reference " << i;
    }

    const int32_t refId = static_cast<int32_t>(next() % 900);
    bool known = false;
    for (const auto &r : refs) known = known || r == std::pair{refId, anchor};
    const int32_t before = t.job->subtype6Refs.count;
    AddRef(t.job, refId, &t.job->subtype6Refs);
    if (t.job->subtype6Refs.count > before) refs.push_back({refId, anchor});
    EXPECT_EQ(t.job->subtype6Refs.count, before + (known ? 0 : 1)) << "reference " << i;
  }
  EXPECT_EQ(Notes(0), notes);
  EXPECT_EQ(Refs(t.job->subtype6Refs), refs);
  EXPECT_GT(notes.size(), 4000u);
}

// A link id's text is looked up in its first entry of the name table, also
// when ids repeat and after a rolled-back segment took entries off the end.
TEST_F(NotesLinksTest, NamesAreFoundByTheirFirstEntry) {
  const auto check = [&](int32_t ids, const char *when) {
    for (int32_t id = 0; id < ids; ++id) {
      const NameEntry *entry = FindName(t.job, id);
      ASSERT_NE(entry, nullptr) << when << " id " << id;
      const int32_t position = static_cast<int32_t>(entry - t.job->nameEntries);
      for (int32_t i = 0; i < position; ++i) ASSERT_NE(t.job->nameEntries[i].nameId, id) << when;
      EXPECT_EQ(entry->nameId, id) << when;
    }
    EXPECT_EQ(FindName(t.job, ids), nullptr) << when;
  };
  for (int32_t i = 0; i < 500; ++i) AddName(t.job, i % 150);
  check(150, "with repeats");
  RollBackCarriedRecords(t.job);
  EXPECT_EQ(t.job->nameCount, 0);
  EXPECT_EQ(FindName(t.job, 3), nullptr);
  for (int32_t i = 0; i < 300; ++i) AddName(t.job, (i * 7) % 90);
  check(90, "after the roll-back");
}

}  // namespace
}  // namespace sectex::test
