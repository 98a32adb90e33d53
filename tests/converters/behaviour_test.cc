// The converter modules as the module sees them: their exports and table,
// the handlers' answers on damaged tokens, Passthrough, and runs that fail.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "sectex/tokens.h"
#include "tests/converters/fake_module.h"
#include "tests/converters/fixture_tokens.h"

namespace sectex::test {
namespace {

// File names without ".so" in SECTEX_MODULE_DIR. They are also the parameters of the Handlers
// suite, so a name added here gets each of its tests.
const char *const kModules[] = {"plainemit", "webemit", "tagemit", "mdemit"};

// The tokens of one line of fixture notation in a string of their own; AppendTokens by itself adds
// to what is already there.
std::string Tokens(std::string_view line) {
  std::string bytes;
  AppendTokens(line, bytes);
  return bytes;
}

// Asks nm for the dynamic symbols that a library defines and keeps the names with type T, D, W or
// V. Each name keeps the newline that fgets leaves on it, so a sole export reads
// "sx_ordinal_26\n". If popen fails the answer is empty, which makes the callers' comparisons
// fail.
std::string ExportedSymbols(const std::string &path) {
  std::string command = "nm -D --defined-only " + path + " 2>&1";
  FILE *pipe = popen(command.c_str(), "r");
  std::string symbols;
  char line[512];
  while (pipe && fgets(line, sizeof line, pipe)) {
    std::string text(line);
    // Symbols of the linker itself (absolute and bss markers) do not count.
    if (text.find(" T ") != std::string::npos || text.find(" D ") != std::string::npos ||
        text.find(" W ") != std::string::npos || text.find(" V ") != std::string::npos)
      symbols += text.substr(text.rfind(' ') + 1);
  }
  if (pipe) pclose(pipe);
  return symbols;
}

// The comparison is with the whole list of names, so one additional export fails it just as a
// missing entry does.
TEST(ConverterModules, ExportOnlyTheirEntryAndFillTheWholeTable) {
  for (const char *name : kModules) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ExportedSymbols(std::string(SECTEX_MODULE_DIR) + "/" + name + ".so"), "sx_ordinal_26\n");
    ConverterModule module(name);
    const sx_word *table = module.table();
    for (int word :
         {SX_CONV_CLOSE, SX_CONV_HANDLERS, SX_CONV_OPEN, SX_CONV_BEGIN, SX_CONV_END, SX_CONV_PASSTHROUGH})
      EXPECT_NE(table[word], 0u) << "word " << word;
    // An assertion rather than an expectation, because the loop below reads handlers up to
    // TOKEN_MAX_CODE and would run past a shorter table.
    ASSERT_EQ(table[SX_CONV_HANDLER_COUNT], static_cast<sx_word>(TOKEN_MAX_CODE + 1));
    const auto *handlers = reinterpret_cast<const SxTokenHandlerFn *>(table[SX_CONV_HANDLERS]);
    for (int code = 0; code <= TOKEN_MAX_CODE; ++code) EXPECT_NE(handlers[code], nullptr) << "code " << code;
  }
  EXPECT_EQ(ExportedSymbols(std::string(SECTEX_MODULE_DIR) + "/pictbridge.so"), "sx_ordinal_3\n");
}

// Gives each test a freshly loaded module with one open instance and a run already begun, neither
// a title nor a note. A test may end that run and begin others; TearDown calls End once more
// whatever state it is left in.
class Handlers : public testing::TestWithParam<const char *> {
 protected:
  void SetUp() override {
    module_ = std::make_unique<ConverterModule>(GetParam());
    instance_ = module_->Open(fake_);
    ASSERT_NE(instance_, nullptr);
    ASSERT_NE(module_->Begin(instance_, 0, 0, 0), 0);
  }
  // Close has to come before module_ is destroyed, since its code lies in the library that the
  // destructor unloads. A null instance means that Open failed and there is nothing to end.
  void TearDown() override {
    if (instance_) {
      module_->End(instance_);
      module_->Close(instance_);
    }
  }
  // Calls the handler of the token's code on a heap copy of exactly
  // `allocated` bytes, so that a read past them is caught by the sanitizer.
  int32_t Call(const std::string &token, size_t allocated = 0) {
    std::vector<uint8_t> copy(token.begin(), token.end());
    copy.resize(allocated ? allocated : token.size());
    const auto *handlers = reinterpret_cast<const SxTokenHandlerFn *>(module_->table()[SX_CONV_HANDLERS]);
    // The first byte picks the handler without a range check, so the token must be non-empty and
    // its code at most TOKEN_MAX_CODE.
    return handlers[copy[0]](instance_, copy.data());
  }
  FakeModule fake_;
  std::unique_ptr<ConverterModule> module_;
  void *instance_ = nullptr;
};

TEST_P(Handlers, AnswerTheLengthOrFailOnEveryShortToken) {
  // Every code with every length from 5 to 64 and a payload of zeros or of
  // 0xFF bytes: the answer is the stated length or -1, never more (date
  // fields aside, below), and no byte past the length is read.
  for (int code = 0; code <= TOKEN_MAX_CODE; ++code) {
    // A filler is a single byte without a length field, so the rule tested here does not apply to
    // it.
    if (code == TOKEN_FILLER) continue;
    for (uint8_t fill : {uint8_t{0}, uint8_t{0xFF}}) {
      for (uint32_t length = 5; length <= 64; ++length) {
        // The code and the stated length take five bytes, so length 5 is a bare header and length
        // 64 leaves 59 bytes of fill.
        std::string token = std::string(1, static_cast<char>(code)) + U32Bytes(length);
        token.resize(length, static_cast<char>(fill));
        if (code == TOKEN_FIELD && length > 5 && fill == 0) token[5] = 1;  // a date is tested below
        int32_t answer = Call(token);
        SCOPED_TRACE("code " + std::to_string(code) + " length " + std::to_string(length));
        EXPECT_TRUE(answer == -1 || answer == static_cast<int32_t>(length)) << answer;
      }
    }
  }
}

// Each case starts from a well-formed token and then falsifies one number, so a refusal can be put
// down to that number.
TEST_P(Handlers, RefuseTokensWhoseCountsLie) {
  struct Damaged {
    const char *what;
    std::string token;
  };
  std::string text = Tokens("text \"abcdef\"");
  text[TEXT_RUN_COUNT] = 7;  // one byte more than the token holds
  // The label "1." has two bytes and the count now claims three.
  std::string item = Tokens("item 0 bullet 1 \"1.\"");
  item[LIST_ITEM_LABEL_LENGTH] = 3;
  std::string target = Tokens("target 1 \"name\"");
  target[LINK_TARGET_NAME_LENGTH] = 5;
  std::string image_no_end = MakeToken(TOKEN_IMAGE, "no terminator");
  std::string image_alt = MakeImageToken("a.png", 0, 0, 0, "alt");
  // Drops the last byte of "alt" and corrects the token's own length to match, so that just the
  // alt count, still 3, is wrong.
  image_alt.pop_back();
  sx_put_u32(reinterpret_cast<uint8_t *>(image_alt.data()) + 1, static_cast<uint32_t>(image_alt.size()));
  std::string date = Tokens("date \"1 May\"");
  // One byte more than the room that is reserved behind a date for its text.
  sx_put_u32(reinterpret_cast<uint8_t *>(date.data()) + DATE_RUN_COUNT, SX_DATE_ROOM + 1);
  std::string negative = Tokens("text \"x\"");
  sx_put_u32(reinterpret_cast<uint8_t *>(negative.data()) + 1, static_cast<uint32_t>(-7));
  std::string huge = Tokens("text \"x\"");
  // Read as a signed number this count is -16. A check that adds the nine bytes in front of the
  // text would get -7, which passes as "not more than the length" of 10.
  sx_put_u32(reinterpret_cast<uint8_t *>(huge.data()) + TEXT_RUN_COUNT, 0xFFFFFFF0u);
  const Damaged cases[] = {
      {"text count", text},
      {"list label count", item},
      {"target name count", target},
      {"image name", image_no_end},
      {"image alt count", image_alt},
      {"date text count", date},
      {"negative length", negative},
      {"huge text count", huge},
      {"zero length", std::string("\x0d\x00\x00\x00\x00", 5)},
  };
  for (const Damaged &c : cases) {
    SCOPED_TRACE(c.what);
    size_t allocated = c.token[0] == TOKEN_FIELD ? c.token.size() : 0;
    EXPECT_EQ(Call(c.token, allocated), -1);
  }
}

// The header of a date states 16 bytes, yet the handler has to answer 16 + SX_DATE_ROOM; otherwise
// the caller would go on in the middle of the date's text.
TEST_P(Handlers, StepDateFieldsWithTheirRoom) {
  std::string date = Tokens("date \"Tuesday, 22 December 2026\"");
  ASSERT_EQ(date.size(), 16u + SX_DATE_ROOM);
  EXPECT_EQ(Call(date), 16 + SX_DATE_ROOM);
  EXPECT_EQ(Call(std::string(1, TOKEN_FILLER)), 1);
}

// The answer is a set of bits, and reading it clears it: the second call gives 0, and bit 1 can
// then be reported again by the next references.
TEST_P(Handlers, PassthroughReportsEachReferenceKindOnce) {
  EXPECT_EQ(module_->Feed(instance_, Tokens("text \"a\" footnote 1 comment 2 end")), -1);
  EXPECT_EQ(module_->Passthrough(instance_), 1 | 4);
  EXPECT_EQ(module_->Passthrough(instance_), 0);
  EXPECT_EQ(module_->Feed(instance_, Tokens("endnote 3 ref7 4 notepair 5 -1 end")), -1);
  EXPECT_EQ(module_->Passthrough(instance_), 1 | 2 | 8);
  // A title run renders no reference, and a note's own mark is none.
  module_->End(instance_);
  module_->Begin(instance_, 0, 1, 0);
  module_->Feed(instance_, Tokens("text \"t\" footnote 1 end"));
  module_->End(instance_);
  module_->Begin(instance_, 0, 0, SX_NOTE_LIST1);
  module_->Feed(instance_, Tokens("footnote 1 text \"body\" end"));
  EXPECT_EQ(module_->Passthrough(instance_), 0);
}

TEST_P(Handlers, ARunThatFailedLeavesNothingBehind) {
  // The module calls no End after a failed handler; the next Begin starts clean.
  EXPECT_EQ(module_->Feed(instance_, Tokens("on b text \"lost\" token 0 9 \"\\x05\\x00\\x00\\x00\"")),
            9 + 13);
  ASSERT_NE(module_->Begin(instance_, 0, 0, 0), 0);
  EXPECT_EQ(module_->Feed(instance_, Tokens("text \"kept\" end")), -1);
  ASSERT_NE(module_->End(instance_), 0);
  EXPECT_EQ(fake_.output.find("lost"), std::string::npos) << fake_.output;
  EXPECT_NE(fake_.output.find("kept"), std::string::npos);
  // The bold switched on in the failed run must not carry over into the new one either.
  EXPECT_EQ(fake_.output.find("<b>"), std::string::npos) << fake_.output;
}

// One paragraph of 300 * 1001 = 300300 bytes. With each write below 80 * 1024 = 81920 bytes it
// needs at least four of them.
TEST_P(Handlers, ALongParagraphIsWrittenInBoundedParts) {
  std::string word(1000, 'w');
  std::string tokens;
  for (int i = 0; i < 300; ++i) AppendTokens("text \"" + word + " \"", tokens);
  AppendTokens("end", tokens);
  EXPECT_EQ(module_->Feed(instance_, tokens), -1);
  // Ends the run before the checks, so that text a converter still holds back is counted as well.
  module_->End(instance_);
  ASSERT_GT(fake_.writes.size(), 2u);
  for (const std::string &write : fake_.writes) EXPECT_LT(write.size(), 80u * 1024);
  size_t ws = 0;
  for (char c : fake_.output) ws += c == 'w';
  // Shows that no text is lost or doubled where the parts meet. It also relies on the converters
  // adding no 'w' of their own.
  EXPECT_EQ(ws, 300u * 1000);
}

INSTANTIATE_TEST_SUITE_P(AllConverters, Handlers, testing::ValuesIn(kModules));

}  // namespace
}  // namespace sectex::test
