// Image formats and sizes, and the graphics module's entry of ordinal 3.
#include "graphics/image_probe.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "sectex/graphics.h"
#include "sectex/reader.h"
#include "tests/converters/fake_module.h"

namespace sectex::test {
namespace {

using graphics::ImageFormat;

// Keeps only the low 16 bits, low byte first. Le32 relies on that cut when it passes its whole
// value for the lower half.
std::string Le16(uint32_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }
std::string Le32(uint32_t v) { return Le16(v) + Le16(v >> 16); }
std::string Be16(uint32_t v) { return {static_cast<char>(v >> 8), static_cast<char>(v)}; }

// A 20-byte JFIF header and an 8-byte comment segment come before the frame, so a reader must step
// over segments by their lengths to find the size at all. The frame starts at offset 28 and gives
// the height before the width. Cutting the result to 30 bytes therefore leaves the frame's marker
// without its size.
std::string Jpeg(uint32_t width, uint32_t height, uint16_t dpi) {
  // The explicit length 8 keeps the zero byte after "JFIF"; the last \x01 makes the density unit
  // dots per inch.
  std::string jfif = std::string("\xFF\xD8\xFF\xE0", 4) + Be16(16) + std::string("JFIF\0\x01\x01\x01", 8) +
                     Be16(dpi) + Be16(dpi) + std::string(2, '\0');
  std::string comment = std::string("\xFF\xFE", 2) + Be16(6) + "test";
  std::string frame =
      std::string("\xFF\xC0", 2) + Be16(17) + "\x08" + Be16(height) + Be16(width) + std::string(12, '\0');
  return jfif + comment + frame;
}

// A negative height means rows stored top-down, and the cast keeps its two's complement bits. The
// resolution fields stay zero, so the expected sizes fall back to 96 dpi: 40 pixels give 600
// twips.
std::string Bmp(int32_t width, int32_t height) {
  return "BM" + std::string(12, '\0') + Le32(40) + Le32(static_cast<uint32_t>(width)) +
         Le32(static_cast<uint32_t>(height)) + std::string(28, '\0');
}

std::string Tiff(uint32_t width, uint32_t height, uint32_t dpi) {
  std::string t = std::string("II*\0", 4) + Le32(8) + Le16(4);
  auto entry = [](uint32_t tag, uint32_t type, uint32_t value) {
    return Le16(tag) + Le16(type) + Le32(1) + Le32(value);
  };
  // The resolution does not fit in its entry, so the entry holds an offset to it: 8 bytes of
  // header, 2 of entry count, 4 entries of 12 and 4 for the next directory make 62. Adding an
  // entry changes this sum and the count written above.
  uint32_t rational_at = 8 + 2 + 4 * 12 + 4;
  t += entry(256, 3, width) + entry(257, 4, height) + entry(282, 5, rational_at) + entry(296, 3, 2) + Le32(0);
  t += Le32(dpi) + Le32(1);
  return t;
}

// The format stores each side less one in three bytes, so 64 becomes 3F 00 00. Both sides must be
// at least 1, or the subtraction wraps around.
std::string WebpVp8x(uint32_t width, uint32_t height) {
  std::string w = Le32(width - 1).substr(0, 3), h = Le32(height - 1).substr(0, 3);
  return "RIFF" + Le32(30) + "WEBPVP8X" + Le32(10) + Le32(0) + w + h;
}

struct SizeCase {
  const char *what;
  std::string bytes;
  ImageFormat format;
  int32_t width, height;  // twips; 0: cannot tell
};

// Twips are 1440 to the inch, so at 96 dpi a pixel is 15 twips and 100 pixels are 1500. The same
// 96 dpi is expected where an image names no density, while the JPEG at 72 dpi gets 200 * 20 =
// 4000. A width in percent is no size, so the viewBox decides: 300 * 15 = 4500.
TEST(ImageProbe, ReadsEachFormatsSize) {
  const SizeCase cases[] = {
      {"png at 96 dpi", PngBytes(100, 50), ImageFormat::kPng, 1500, 750},
      {"png at 300 dpi", PngBytes(300, 150, 11811), ImageFormat::kPng, 1440, 720},
      {"jpeg at 72 dpi", Jpeg(200, 100, 72), ImageFormat::kJpeg, 4000, 2000},
      {"jpeg without density", Jpeg(96, 48, 0), ImageFormat::kJpeg, 1440, 720},
      {"gif", "GIF89a" + Le16(10) + Le16(20) + std::string(4, '\0'), ImageFormat::kGif, 150, 300},
      {"bmp bottom-up", Bmp(40, 30), ImageFormat::kBmp, 600, 450},
      {"bmp top-down", Bmp(40, -30), ImageFormat::kBmp, 600, 450},
      {"webp extended", WebpVp8x(64, 32), ImageFormat::kWebp, 960, 480},
      {"tiff at 144 dpi", Tiff(288, 144, 144), ImageFormat::kTiff, 2880, 1440},
      {"svg in inches",
       "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2in\" height=\"1in\">",
       ImageFormat::kSvg, 2880, 1440},
      {"svg viewBox", "<svg viewBox=\"0 0 300 150\" width=\"100%\">", ImageFormat::kSvg, 4500, 2250},
      {"svg in px and pt", "\xEF\xBB\xBF <svg height='72pt' width='10px'>", ImageFormat::kSvg, 150, 1440},
      {"svg without size", "<svg xmlns=\"x\">", ImageFormat::kSvg, 0, 0},
      {"truncated png", PngBytes(1, 1).substr(0, 20), ImageFormat::kPng, 0, 0},
      {"png of zero width", PngBytes(0, 10), ImageFormat::kPng, 0, 0},
      {"jpeg without frame", Jpeg(1, 1, 72).substr(0, 30), ImageFormat::kJpeg, 0, 0},
      {"text", "just some words", ImageFormat::kUnknown, 0, 0},
      {"html", "<html><body>hi</body></html>", ImageFormat::kUnknown, 0, 0},
      {"empty", "", ImageFormat::kUnknown, 0, 0},
  };
  for (const SizeCase &c : cases) {
    SCOPED_TRACE(c.what);
    // A heap copy of exactly the bytes, so that reading past them is caught.
    std::vector<uint8_t> bytes(c.bytes.begin(), c.bytes.end());
    // Checked for every case, since the format must be recognised even when the size is not: a PNG
    // cut after its width is still a PNG.
    EXPECT_EQ(graphics::DetectFormat(bytes.data(), bytes.size()), c.format);
    auto size = graphics::ProbeImageSize(bytes.data(), bytes.size());
    if (c.width == 0) {
      EXPECT_FALSE(size.has_value());
    } else {
      // Fatal, because the lines below dereference the optional; a failure here also ends the
      // remaining cases.
      ASSERT_TRUE(size.has_value());
      EXPECT_EQ(size->width, c.width);
      EXPECT_EQ(size->height, c.height);
    }
  }
}

// Calls the built module through its exported symbol, as a separately loaded library, with a fresh
// load and a fresh folder for each test.
class Pictbridge : public testing::Test {
 protected:
  void SetUp() override {
    library_ = dlopen((std::string(SECTEX_MODULE_DIR) + "/pictbridge.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << dlerror();
    entry_ = reinterpret_cast<SxImageSizeFn>(dlsym(library_, "sx_ordinal_3"));
    ASSERT_NE(entry_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when the library may be null.
    if (library_) dlclose(library_);
  }
  int32_t Ask(const void *target) {
    // Resets both results before each call, so that a value still at -1 shows the entry stored
    // nothing.
    width_ = height_ = -1;
    return entry_(nullptr, nullptr, 0, target, &width_, &height_);
  }
  // Returns the full path by value; callers may pass its c_str() straight to Ask, as the temporary
  // lives until that call ends.
  std::string Write(const std::string &name, const std::string &bytes) {
    fake_.AddFile(name, bytes);
    return fake_.files_dir() + "/" + name;
  }
  FakeModule fake_;  // for its folder
  void *library_ = nullptr;
  SxImageSizeFn entry_ = nullptr;
  int32_t width_ = -1, height_ = -1;
};

TEST_F(Pictbridge, AnswersTheSizeOfAnImageFile) {
  EXPECT_EQ(Ask(Write("a.png", PngBytes(30, 60)).c_str()), 0);
  EXPECT_EQ(width_, 450);
  EXPECT_EQ(height_, 900);
}

TEST_F(Pictbridge, AnswersNonZeroForWhatItCannotTell) {
  EXPECT_NE(Ask(Write("a.txt", "not an image").c_str()), 0);
  EXPECT_NE(Ask((fake_.files_dir() + "/missing.png").c_str()), 0);
  EXPECT_NE(Ask(fake_.files_dir().c_str()), 0) << "a folder";
  EXPECT_NE(Ask("/dev/zero"), 0) << "a device";
  std::string fifo = fake_.files_dir() + "/fifo";
  // With no writer on the FIFO, a plain blocking open for reading would hang the test here.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(Ask(fifo.c_str()), 0) << "a FIFO, without waiting for a writer";
  EXPECT_NE(Ask(""), 0);
  EXPECT_NE(Ask(nullptr), 0);
  // Ask resets the results each time, so this looks at the null target alone.
  EXPECT_EQ(width_, -1) << "nothing is stored on failure";
  // A SourceDescriptor copy of an image held in the document.
  sx_word source[SX_SOURCE_WORDS] = {3, 5};
  EXPECT_NE(Ask(source), 0);
  // A one-byte path that starts like one is read no further than its end.
  std::vector<char> short_path = {'\x03', '\0'};
  EXPECT_NE(Ask(short_path.data()), 0);
}

TEST_F(Pictbridge, ReadsNoMoreThan64KiB) {
  // The tag begins after 71680 blanks, past the limit of 65536 bytes, so the size must stay
  // unknown.
  std::string late_svg = std::string(70 * 1024, ' ') + "<svg width=\"1in\" height=\"1in\">";
  EXPECT_NE(Ask(Write("late.svg", late_svg).c_str()), 0);
  // The reverse case: a file larger than the limit is not refused when its size stands within the
  // first 64 KiB.
  std::string early_svg = "<svg width=\"1in\" height=\"2in\">" + std::string(100 * 1024, ' ') + "</svg>";
  EXPECT_EQ(Ask(Write("early.svg", early_svg).c_str()), 0);
  EXPECT_EQ(height_, 2880);
}

}  // namespace
}  // namespace sectex::test
