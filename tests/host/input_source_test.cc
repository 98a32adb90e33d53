// Documents from anywhere: a path, memory, a descriptor, a pipe (copied into
// memory or, past the memory limit, into an unlinked temporary file), and
// the names that messages give them.
#include "host/input_source.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "docx_fixture.h"
#include "host/conversion.h"
#include "run_cli.h"

namespace sectex::test {
namespace {

namespace fs = std::filesystem;

// A document larger than 64 KiB even deflated: words that do not repeat.
DocxFixture LargeDocument() {
  DocxFixture doc;
  doc.Heading(1, "Numbers");
  uint32_t seed = 7;
  for (int p = 0; p < 400; ++p) {
    std::string text;
    for (int w = 0; w < 40; ++w) {
      seed = seed * 1103515245u + 12345u;
      text += std::to_string(seed >> 8) + ' ';
    }
    doc.Paragraph(text);
  }
  doc.Paragraph("last paragraph");
  return doc;
}

// The whole stream through its slots, as a reader sees it.
std::string ReadThroughSlots(sx_word *stream) {
  auto seek = reinterpret_cast<SxStreamSeekFn>(stream[SX_STREAM_SEEK]);
  auto tell = reinterpret_cast<SxStreamTellFn>(stream[SX_STREAM_TELL]);
  auto read = reinterpret_cast<SxStreamReadFn>(stream[SX_STREAM_READ]);
  EXPECT_EQ(seek(stream, 0, 2), 0);
  const int32_t size = tell(stream);
  EXPECT_EQ(seek(stream, 0, 0), 0);
  std::string bytes(static_cast<size_t>(size), '\0');
  int32_t done = 0;
  while (done < size) {
    const int32_t got = read(stream, bytes.data() + done, size - done);
    if (got <= 0) break;
    done += got;
  }
  EXPECT_EQ(done, size);
  EXPECT_EQ(seek(stream, size + 1, 0), -1);
  return bytes;
}

bool IsEmptyDirectory(const fs::path &path) {
  return fs::directory_iterator(path) == fs::directory_iterator();
}

class InputSources : public ::testing::Test {
 protected:
  void SetUp() override {
    LargeDocument().Write(dir_.path() / "large.docx");
    bytes_ = ReadText(dir_.path() / "large.docx");
    ASSERT_GT(bytes_.size(), 64u << 10);
    const char *old = std::getenv("TMPDIR");
    if (old) oldTmpdir_ = old;
    setenv("TMPDIR", tmp_.path().c_str(), 1);
  }
  void TearDown() override {
    if (oldTmpdir_.empty()) {
      unsetenv("TMPDIR");
    } else {
      setenv("TMPDIR", oldTmpdir_.c_str(), 1);
    }
  }

  // Opens the read end of a pipe that a thread fills with the document.
  host::Failure OpenPipe(host::JobInput &input, uint64_t memoryLimit) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    std::thread writer([&] {
      size_t done = 0;
      while (done < bytes_.size()) {
        const ssize_t wrote = write(ends[1], bytes_.data() + done, bytes_.size() - done);
        if (wrote <= 0) break;
        done += static_cast<size_t>(wrote);
      }
      close(ends[1]);
    });
    host::Failure failure = input.Open(host::InputSource::Descriptor(ends[0], "pipe"), memoryLimit);
    writer.join();
    close(ends[0]);  // the input keeps its own copy or descriptor
    return failure;
  }

  TempDir dir_, tmp_;
  std::string bytes_;
  std::string oldTmpdir_;
};

TEST_F(InputSources, EveryKindReadsTheSameBytes) {
  enum class Route { kPath, kMemory, kFile, kSmallPipe, kLargePipe };
  for (const Route route :
       {Route::kPath, Route::kMemory, Route::kFile, Route::kSmallPipe, Route::kLargePipe}) {
    SCOPED_TRACE(static_cast<int>(route));
    host::JobInput input;
    host::Failure failure;
    int fd = -1;
    switch (route) {
      case Route::kPath:
        failure = input.Open(dir_.path() / "large.docx", 1 << 20);
        break;
      case Route::kMemory:
        failure = input.Open(host::InputSource::Memory(bytes_.data(), bytes_.size()), 1 << 20);
        break;
      case Route::kFile:
        fd = open((dir_.path() / "large.docx").c_str(), O_RDONLY);
        failure = input.Open(host::InputSource::Descriptor(fd), 1 << 20);
        close(fd);  // the input reads its own duplicate
        break;
      case Route::kSmallPipe:
        failure = OpenPipe(input, 1 << 20);
        break;
      case Route::kLargePipe:
        failure = OpenPipe(input, 16 << 10);  // beyond it: a temporary file
        break;
    }
    ASSERT_FALSE(failure) << failure.message;
    EXPECT_EQ(input.format(), SX_FORMAT_DOCX);
    EXPECT_EQ(input.identity()[SX_IDENTITY_SIZE], bytes_.size());
    EXPECT_EQ(input.documentPath().empty(), route != Route::kPath);
    EXPECT_TRUE(ReadThroughSlots(input.stream()) == bytes_);
    // The temporary file of the large pipe has no name from the start.
    EXPECT_TRUE(IsEmptyDirectory(tmp_.path()));
  }
}

// A pipe whose writer never closes it: the copy gives way to a cancel.
TEST_F(InputSources, CopyingAPipeStopsWhenCancelled) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], bytes_.data(), 4096), 4096);
  std::atomic<bool> cancel{true};
  host::JobInput input;
  const host::Failure failure = input.Open(host::InputSource::Descriptor(ends[0]), 1 << 20, &cancel);
  EXPECT_EQ(failure.kind, host::FailureKind::kCancelled);
  close(ends[0]);
  close(ends[1]);
}

TEST_F(InputSources, NamesInMessagesStayShort) {
  EXPECT_EQ(host::InputSource::Memory(bytes_.data(), bytes_.size()).DisplayName(), "<memory>");
  EXPECT_EQ(host::InputSource::StandardInput().DisplayName(), "standard input");
  EXPECT_EQ(host::InputSource::Descriptor(5).DisplayName(), "descriptor 5");
  const std::string longPath = "/" + std::string(300000, 'd') + "/\xC3\xA9t\xC3\xA9.docx";
  const std::string shown = host::InputSource(longPath).DisplayName();
  EXPECT_LE(shown.size(), host::InputSource::kMaxShownName);
  EXPECT_EQ(shown.substr(0, 3), "...");
  EXPECT_EQ(shown.substr(shown.size() - 10), "\xC3\xA9t\xC3\xA9.docx");

  host::JobInput input;
  const host::Failure failure = input.Open(longPath, 1 << 20);
  EXPECT_EQ(failure.kind, host::FailureKind::kInput);
  EXPECT_LT(failure.message.size(), 100u) << failure.message;
}

// Bytes that are no document get a short message naming "<memory>"; bytes
// that are one convert like the file.
TEST_F(InputSources, ConvertsFromMemory) {
  std::string error;
  auto module = host::ExportModule::Load(SECTEX_MODULE_DIR, error);
  ASSERT_TRUE(module) << error;
  host::JobSettings settings;
  settings.moduleDirectory = SECTEX_MODULE_DIR;
  settings.kind = host::OutputKind::kText;

  const std::string junk(290000, '\0');  // binary: text would be read as plain text
  host::ConversionReport report =
      host::ReadSectionTree(*module, settings, host::InputSource::Memory(junk.data(), junk.size()));
  EXPECT_EQ(report.failure.kind, host::FailureKind::kNoReader);
  EXPECT_EQ(report.input, "<memory>");
  EXPECT_LT(report.failure.message.size(), 100u);

  const std::string zipJunk = "PK\3\4" + junk;
  report =
      host::ReadSectionTree(*module, settings, host::InputSource::Memory(zipJunk.data(), zipJunk.size()));
  EXPECT_EQ(report.failure.kind, host::FailureKind::kNoReader);

  report = host::ConvertToDirectory(
      *module, settings, host::InputSource::Memory(bytes_.data(), bytes_.size()), dir_.path() / "out");
  ASSERT_FALSE(report.failure) << report.failure.message;
  ASSERT_EQ(report.sections.size(), 1u);
  EXPECT_NE(ReadText(dir_.path() / "out" / "section-001.txt").find("last paragraph"), std::string::npos);
}

CliResult Sectex(std::vector<std::string> args, const std::string &input, const fs::path &tmpdir = {}) {
  args.insert(args.begin(), {"--modules", SECTEX_MODULE_DIR});
  return RunCliPiped(SECTEX_CLI, args, input, tmpdir);
}

// cat doc.docx | sectex convert - --single -, the same through /dev/stdin,
// and a pipe beyond the memory limit, which goes through a temporary file.
TEST_F(InputSources, CommandReadsStandardInput) {
  struct CommandCase {
    std::vector<std::string> args;
  };
  const CommandCase cases[] = {
      {{"convert", "-", "-t", "text", "--single", "-"}},
      {{"convert", "/dev/stdin", "-t", "text", "--single", "-"}},
      {{"convert", "-", "-t", "text", "--single", "-", "--memory-limit", "16K"}},
      {{"toc", "-"}},
  };
  for (const CommandCase &c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    const CliResult result = Sectex(c.args, bytes_, tmp_.path());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find(c.args[0] == "toc" ? "Numbers" : "last paragraph"), std::string::npos);
    EXPECT_TRUE(IsEmptyDirectory(tmp_.path()));
  }
}

TEST_F(InputSources, CommandNamesStandardInputInMessages) {
  const CliResult junk = Sectex({"convert", "-", "--single", "-"}, std::string(290000, '\0'));
  EXPECT_EQ(junk.exitCode, 4);
  EXPECT_EQ(junk.err, "sectex: standard input: no reader for this document (unknown format)\n");

  const CliResult mixed = Sectex(
      {"convert", "-", (dir_.path() / "large.docx").string(), "-o", (dir_.path() / "out").string()}, bytes_);
  EXPECT_EQ(mixed.exitCode, 2);
  EXPECT_NE(mixed.err.find("standard input"), std::string::npos) << mixed.err;
}

}  // namespace
}  // namespace sectex::test
