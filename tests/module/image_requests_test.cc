// Image requests: the path or source descriptor handed to the converter,
// the dimensions, the host window's directory, and the release.
#include "module/output/image_requests.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "sectex/graphics.h"
#include "tests/module/bare_job.h"
#include "tests/support/token_builder.h"

namespace sectex::test {
namespace {

// What the fake graphics module answers.
struct Graphics {
  // Zero means success: only then does FakeImageSize fill in the dimensions. A nonzero answer
  // leaves the outputs alone, which is how a test plays a module that refuses.
  int32_t answer = 0;
  int32_t width = 100;
  int32_t height = 200;
  int calls = 0;
};
// Global because FakeImageSize is installed as a plain function pointer and has no way to reach
// the fixture. SetUp resets it, so a test may change it freely.
Graphics graphics;

extern "C" int32_t FakeImageSize(sx_word *, void *loadModule, intptr_t, const void *, int32_t *width,
                                 int32_t *height) {
  ++graphics.calls;
  // EXPECT and not ASSERT: gtest's ASSERT macros return without a value and so do not compile in a
  // function that answers an int32_t.
  EXPECT_NE(loadModule, nullptr);
  if (graphics.answer == 0) {
    *width = graphics.width;
    *height = graphics.height;
  }
  return graphics.answer;
}

// An image token with the nine words 7..15 numbered 7..15 and word 6 = 6.
std::string ImageToken(const std::string &name, uint32_t width, uint32_t height, uint32_t flags) {
  // Behind the name come 5 words (20 bytes), 9 words (36), 21 zero bytes and a last word of 4. The
  // answers expected below count 77 of these, 20 + 36 + 21, and so stop before the last word.
  std::string payload = name + '\0' + U32(width) + U32(height) + U32(flags) + U32(0) + U32(6);
  for (uint32_t w = 7; w <= 15; ++w) payload += U32(w);
  payload += std::string(21, '\0') + U32(0);
  return Tokens().Token(TOKEN_IMAGE, payload).bytes();
}

// Keeps one request record and the token it points to, plus a scratch directory per test.
// Operation 0 fills the record and operation 1 releases what it holds, so a test pairs Acquire
// with Release unless it checks the lack of one.
class ImageRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graphics = Graphics{};
    // A writable array, since mkdtemp replaces the X's in place; the name may be copied to dir_
    // only after the call.
    char pattern[] = "/tmp/sectex-images-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string MakeFile(const std::string &name) {
    const std::string path = dir_ + "/" + name;
    // The unnamed stream is closed at the end of the statement, so the file is on disk before its
    // path is handed out.
    std::ofstream(path) << "image";
    return path;
  }
  // With withEntry false the module can be loaded but has nothing under the ordinal, a different
  // case from a module that is not registered at all.
  void InstallGraphics(bool withEntry = true) {
    FakeModule &module = t.host.RegisterModule("pictbridge.dll");
    if (withEntry) module.ordinals[SX_GRAPHICS_ORDINAL] = reinterpret_cast<void *>(FakeImageSize);
  }
  intptr_t Acquire(const std::string &token) {
    // The request holds only an address, so the bytes must outlive this call. The next Acquire
    // overwrites them, and a record still pointing here then sees the new token.
    token_ = token;
    request_[SX_IMAGE_TOKEN] = reinterpret_cast<sx_word>(token_.data());
    return HandleImageRequest(t.job, 0, request_);
  }
  void Release() { EXPECT_EQ(HandleImageRequest(t.job, 1, request_), 0); }
  // Valid only for targets that are paths. For an image inside the document the same word points
  // to a source descriptor.
  std::string Target() const { return reinterpret_cast<const char *>(request_[SX_IMAGE_TARGET]); }

  // Destroyed with the fixture, after TearDown, and checks that nothing is left live; a target
  // that is neither released nor freed with the job fails the test there.
  BareJob t;
  std::string dir_;
  std::string token_;
  sx_word request_[SX_IMAGE_WORDS] = {};
};

TEST_F(ImageRequestsTest, ExistingFileWithDimensions) {
  const std::string path = MakeFile("a.png");
  // The answer is the number of token bytes consumed. For a path of 31 characters that is 5
  // (header) + 31 + 1 (terminator) + 77 = 114.
  EXPECT_EQ(Acquire(ImageToken(path, 300, 400, 0)), static_cast<intptr_t>(5 + path.size() + 1 + 77));
  EXPECT_EQ(Target(), path);
  // The target is a copy from the host's allocator, not a pointer into the token, so it does not
  // depend on the token's lifetime.
  EXPECT_TRUE(t.host.Owns(reinterpret_cast<void *>(request_[SX_IMAGE_TARGET])));
  EXPECT_EQ(request_[SX_IMAGE_WIDTH], 300u);
  EXPECT_EQ(request_[SX_IMAGE_HEIGHT], 400u);
  EXPECT_EQ(request_[SX_IMAGE_TEMPORARY], 0u);
  // Word w of the record has index w - 1, so the token's words 6 to 15 land at indexes 5 to 14.
  for (int w = 6; w <= 15; ++w) EXPECT_EQ(request_[w - 1], static_cast<sx_word>(w));
  // With both dimensions given there is nothing to ask, and the graphics module is not even
  // loaded.
  EXPECT_TRUE(t.host.loads().empty());
  Release();
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
}

TEST_F(ImageRequestsTest, MissingDimensionAsksTheGraphicsModule) {
  InstallGraphics();
  const std::string path = MakeFile("a.png");
  Acquire(ImageToken(path, 0, 400, 0));
  // One zero is enough to replace both values: 0 x 400 becomes the module's 100 x 200, and the
  // token's own 400 is dropped.
  EXPECT_EQ(request_[SX_IMAGE_WIDTH], 100u);
  EXPECT_EQ(request_[SX_IMAGE_HEIGHT], 200u);
  EXPECT_EQ(t.host.loads(), std::vector<std::string>{"pictbridge.dll"});
  // The module is unloaded again before the acquire returns; it is not kept for the next image.
  EXPECT_EQ(t.host.liveModules(), 0);
  Release();
  // The module refuses: both dimensions are the fallback.
  graphics.answer = 1;
  Acquire(ImageToken(path, 300, 0, 0));
  EXPECT_EQ(request_[SX_IMAGE_WIDTH], 1440u);
  EXPECT_EQ(request_[SX_IMAGE_HEIGHT], 1440u);
  EXPECT_EQ(t.host.liveModules(), 0);
  Release();
}

TEST_F(ImageRequestsTest, GraphicsModuleMissingOrWithoutEntry) {
  const std::string path = MakeFile("a.png");
  Acquire(ImageToken(path, 0, 0, 0));
  EXPECT_EQ(request_[SX_IMAGE_WIDTH], 1440u);
  EXPECT_EQ(request_[SX_IMAGE_HEIGHT], 1440u);
  // A load that failed must not be followed by an unload. Further down the module does load but
  // lacks the entry, and there it has to be unloaded.
  EXPECT_TRUE(t.host.unloads().empty());
  Release();
  InstallGraphics(false);
  Acquire(ImageToken(path, 0, 0, 0));
  EXPECT_EQ(request_[SX_IMAGE_WIDTH], 1440u);
  EXPECT_EQ(t.host.liveModules(), 0);
  EXPECT_EQ(graphics.calls, 0);
  Release();
}

TEST_F(ImageRequestsTest, MissingFileTakesTheHostsDirectory) {
  // The host answers with the document's path, of which only the directory counts. No picture was
  // created there, so "img/pic1.png" becomes dir_ + "/pic1.png" without the result having to
  // exist.
  t.host.SetImageDirectory(dir_ + "/report.doc");
  Acquire(ImageToken("img/pic1.png", 1, 1, 0));
  EXPECT_EQ(Target(), dir_ + "/pic1.png");
  Release();
  // An answer without a slash gives no directory to combine with, so the token's name is kept
  // whole, folder included.
  t.host.SetImageDirectory("report.doc");
  Acquire(ImageToken("img/pic1.png", 1, 1, 0));
  EXPECT_EQ(Target(), "img/pic1.png");
  Release();
  // No window at all.
  t.host.ClearEntry(SX_HOST_WINDOW);
  Acquire(ImageToken("pic1.png", 1, 1, 0));
  EXPECT_EQ(Target(), "pic1.png");
  Release();
}

TEST_F(ImageRequestsTest, CombinationTooLongKeepsTheName) {
  // 4000 + 1 + 200 makes 4201 characters, more than the 4099 that fit in the buffer. The name is
  // then used as it stands, neither cut off nor refused.
  t.host.SetImageDirectory(std::string(4000, 'd') + "/x");
  Acquire(ImageToken(std::string(200, 'f'), 1, 1, 0));
  EXPECT_EQ(Target(), std::string(200, 'f'));
  Release();
}

TEST_F(ImageRequestsTest, TemporaryFileIsDeletedOnlyWhenItIsTheTokensOwn) {
  const std::string path = MakeFile("temp.png");
  // Read-only on purpose: the release has to delete a temporary file in spite of its mode.
  chmod(path.c_str(), 0444);
  Acquire(ImageToken(path, 1, 1, IMAGE_TEMPORARY));
  EXPECT_EQ(request_[SX_IMAGE_TEMPORARY], 1u);
  Release();
  EXPECT_NE(access(path.c_str(), F_OK), 0);

  // Found through the host's directory: the user's file stays.
  const std::string users = MakeFile("users.png");
  t.host.SetImageDirectory(dir_ + "/report.doc");
  Acquire(ImageToken("elsewhere/users.png", 1, 1, IMAGE_TEMPORARY));
  EXPECT_EQ(Target(), users);
  // The flag in the record, not the one in the token, decides about deletion. The acquire clears
  // it because the path it found is not the one the token named.
  EXPECT_EQ(request_[SX_IMAGE_TEMPORARY], 0u);
  Release();
  EXPECT_EQ(access(users.c_str(), F_OK), 0);
}

TEST_F(ImageRequestsTest, ImageInsideTheDocumentGetsASourceDescriptorCopy) {
  // Two recognizable values, to show that the copy takes over the job's descriptor while its name
  // comes from the token.
  t.job->sourceDescriptor[SX_SOURCE_KIND] = 3;
  t.job->sourceDescriptor[SX_SOURCE_VERSION] = 5;
  const std::string path = MakeFile("media.png");  // a file of that name is never deleted
  Acquire(ImageToken(path, 1, 1, IMAGE_IN_DOCUMENT | IMAGE_TEMPORARY));
  const auto *copy = reinterpret_cast<const sx_word *>(request_[SX_IMAGE_TARGET]);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy[SX_SOURCE_KIND], 3u);
  EXPECT_EQ(copy[SX_SOURCE_VERSION], 5u);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(copy[SX_SOURCE_NAME])), path);
  EXPECT_EQ(request_[SX_IMAGE_TEMPORARY], 0u);
  // A second record on the same token gives the job two copies at once. They are released in the
  // order they were acquired, so one must be unlinked while the other remains, and the list must
  // end up empty.
  sx_word second[SX_IMAGE_WORDS] = {};
  second[SX_IMAGE_TOKEN] = request_[SX_IMAGE_TOKEN];
  HandleImageRequest(t.job, 0, second);
  Release();
  HandleImageRequest(t.job, 1, second);
  EXPECT_EQ(access(path.c_str(), F_OK), 0);
  EXPECT_EQ(t.job->imageSourceCopies, nullptr);
}

// A converter that never releases its in-document images: DestroyJob frees
// the copies (BareJob checks that nothing is left live).
TEST_F(ImageRequestsTest, CopiesNeverReleasedAreFreedWithTheJob) {
  Acquire(ImageToken("word/media/image1.png", 1, 1, IMAGE_IN_DOCUMENT));
  sx_word second[SX_IMAGE_WORDS] = {};
  second[SX_IMAGE_TOKEN] = request_[SX_IMAGE_TOKEN];
  HandleImageRequest(t.job, 0, second);
  EXPECT_NE(t.job->imageSourceCopies, nullptr);
}

TEST_F(ImageRequestsTest, ShortPathsAndRepeatedReleases) {
  // A path of one byte: the release must not take it for a descriptor.
  Acquire(ImageToken("x", 1, 1, 0));
  EXPECT_EQ(Target(), "x");
  Release();
  // The release clears the target, which is what makes the second release below do nothing instead
  // of freeing the block twice.
  EXPECT_EQ(request_[SX_IMAGE_TARGET], 0u);
  Release();
  sx_word empty[SX_IMAGE_WORDS] = {};
  EXPECT_EQ(HandleImageRequest(t.job, 1, empty), 0);
  EXPECT_EQ(HandleImageRequest(t.job, 0, nullptr), 0);
}

TEST_F(ImageRequestsTest, NamesThatDoNotFitAreRefused) {
  // No terminator within the token.
  std::string token = ImageToken("abc", 1, 1, 0);
  // Keeps the 5-byte header and "abc" but drops the terminator. The length field is then set to 8
  // to match, so the search for the terminator has to stop at the token's end.
  token.resize(5 + 3);
  sx_put_u32(reinterpret_cast<uint8_t *>(token.data()) + 1, static_cast<uint32_t>(token.size()));
  // A marker value: a refused token must leave the record's width as it was.
  request_[SX_IMAGE_WIDTH] = 77;
  EXPECT_EQ(Acquire(token), 0);
  EXPECT_EQ(request_[SX_IMAGE_TARGET], 0u);
  EXPECT_EQ(request_[SX_IMAGE_WIDTH], 77u);
  // A name longer than the 4100-byte buffer.
  EXPECT_EQ(Acquire(ImageToken(std::string(5000, 'n'), 1, 1, 0)), 0);
  EXPECT_EQ(request_[SX_IMAGE_TARGET], 0u);
  // The longest name that fits.
  EXPECT_EQ(Acquire(ImageToken(std::string(4099, 'n'), 1, 1, 0)), 5 + 4100 + 77);
  EXPECT_EQ(Target().size(), 4099u);
  Release();
  // Too short for the payload behind the name.
  EXPECT_EQ(Acquire(Tokens().Token(TOKEN_IMAGE, std::string("a\0", 2) + U32(1)).bytes()), 0);
}

TEST_F(ImageRequestsTest, FailedCopyLeavesTheRecord) {
  request_[SX_IMAGE_TARGET] = 0;
  request_[SX_IMAGE_WIDTH] = 55;
  // The count runs over the host's whole life, so attempts + 1 means the very next allocation,
  // here the copy of the path.
  t.host.FailAllocation(t.host.allocationAttempts() + 1);
  const std::string token = ImageToken("p.png", 1, 2, 0);
  // The token is still consumed, 5 + 6 + 77 = 88 bytes, and word 6 is still filled. A nonzero
  // answer therefore does not promise a target; the caller has to look at the target itself.
  EXPECT_EQ(Acquire(token), static_cast<intptr_t>(5 + 6 + 77));
  EXPECT_EQ(request_[SX_IMAGE_TARGET], 0u);
  EXPECT_EQ(request_[SX_IMAGE_WIDTH], 55u);
  EXPECT_EQ(request_[SX_IMAGE_WORD6], 6u);
  // An in-document target takes two allocations. Whichever fails, the target must stay 0 and the
  // other block must not leak.
  for (int64_t k = 1; k <= 2; ++k) {
    t.host.FailAllocation(t.host.allocationAttempts() + k);
    EXPECT_EQ(Acquire(ImageToken("p.png", 1, 2, IMAGE_IN_DOCUMENT)), static_cast<intptr_t>(5 + 6 + 77));
    EXPECT_EQ(request_[SX_IMAGE_TARGET], 0u);
  }
}

// A relative name is looked for beside the document (the host's answer),
// whole or by its file part, and never in the current folder, even when a
// file of that name lies there.
TEST_F(ImageRequestsTest, RelativeNamesAreFoundOnlyBesideTheDocument) {
  const std::string documents = dir_ + "/documents";
  const std::string elsewhere = dir_ + "/elsewhere";
  ASSERT_EQ(mkdir(documents.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((documents + "/pictures").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((elsewhere + "/pictures").c_str(), 0700), 0);
  // The same names exist in both folders, so only the resulting path tells which one was chosen.
  for (const char *file : {"/pictures/near.png", "/flat.png"}) {
    std::ofstream(documents + file) << "document's";
    std::ofstream(elsewhere + file) << "current folder's";
  }
  // The current folder belongs to the whole process. It is restored at the end, before TearDown
  // removes the directory and before other tests run.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(elsewhere.c_str()), 0);
  t.host.SetImageDirectory(documents + "/report.docx");
  const struct {
    const char *name;
    std::string expected;
  } cases[] = {
      {"pictures/near.png", documents + "/pictures/near.png"},
      {"flat.png", documents + "/flat.png"},
      {"other/flat.png", documents + "/flat.png"},
      {"./pictures/near.png", documents + "/./pictures/near.png"},
  };
  // The whole name is tried first, then its file part: documents/other/flat.png does not exist, so
  // "other/flat.png" ends at documents/flat.png. A leading "./" is joined as written, not tidied
  // away.
  for (const auto &c : cases) {
    Acquire(ImageToken(c.name, 1, 1, 0));
    EXPECT_EQ(Target(), c.expected) << c.name;
    Release();
  }
  ASSERT_EQ(chdir(here), 0);
}

}  // namespace

}  // namespace sectex::test
