/*
 * Lets a test stand in for the host of a converter: it loads the converter's library, opens an
 * instance whose requests come back to a FakeModule, and hands it tokens while the writes are
 * recorded. Open passes the FakeModule's own address as the job and Request casts it back, so the
 * fake must outlive the instance. The usual order is Open, Begin, Feed, End, Close, with another
 * Begin for each further run. Requests are answered from the maps and files that the test sets up
 * before feeding.
 */
#include "tests/converters/fake_module.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "graphics/image_probe.h"
#include "sectex/reader.h"
#include "sectex/tokens.h"
#include "tests/converters/fixture_tokens.h"

namespace sectex::test {

FakeModule::FakeModule() {
  // A writable array, because mkdtemp puts the name it chose in place of the X's.
  char pattern[] = "/tmp/sectex-conv-XXXXXX";
  if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
  temp_root_ = pattern;
  files_dir_ = temp_root_ + "/doc";
  mkdir(files_dir_.c_str(), 0755);
}

// Removes the whole temporary tree, including images that were written below it, so a test has to
// look at its files while the fake exists.
FakeModule::~FakeModule() { std::filesystem::remove_all(temp_root_); }

// Creates the folders in between, so a name such as "pics/a.png" works. The name must be relative:
// joined to files_dir_, an absolute path would replace it.
void FakeModule::AddFile(const std::string &name, const std::string &bytes) {
  std::filesystem::path path = std::filesystem::path(files_dir_) / name;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The options hold bare pointers, so prefix must live as long as they are used. The folder itself
// is not created here, and ImageFiles answers an empty list while it does not exist.
void FakeModule::EnableImages(const char *prefix) {
  images_dir_ = temp_root_ + "/out/images";
  options_[SX_OPT_OUTPUT_DIR] = reinterpret_cast<sx_word>(images_dir_.c_str());
  options_[SX_OPT_IMAGE_PREFIX] = reinterpret_cast<sx_word>(prefix);
}

std::vector<std::string> FakeModule::ImageFiles() const {
  std::vector<std::string> files;
  if (images_dir_.empty() || !std::filesystem::exists(images_dir_)) return files;
  for (const auto &entry : std::filesystem::directory_iterator(images_dir_))
    files.push_back(entry.path().filename().string());
  // A directory is listed in no particular order; sorting lets tests compare the names directly.
  std::sort(files.begin(), files.end());
  return files;
}

// What p and n mean depends on the code: a text and its count for writes, a place for the answer
// and an id for names and styles. Static, so that it can be passed as a plain function pointer
// with the fake travelling in job.
intptr_t FakeModule::Request(ExportJob *job, int32_t code, intptr_t p, intptr_t n) {
  auto *self = reinterpret_cast<FakeModule *>(job);
  switch (code) {
    case CREQ_WRITE:
    case CREQ_WRITE2: {
      const char *text = reinterpret_cast<const char *>(p);
      // A write of n bytes must have a zero byte right behind them: for "abc" with n = 3 that is
      // text[3].
      if (n < 0 || text[n] != '\0') ++self->bad_writes;  // counted, then terminated
      self->writes.emplace_back(text, static_cast<size_t>(n));
      self->output += self->writes.back();
      return n;
    }
    case CREQ_GET_NAME: {
      auto found = self->names.find(static_cast<int32_t>(n));
      if (found == self->names.end()) return 0;
      *reinterpret_cast<const char **>(p) = found->second.c_str();
      return 1;
    }
    case CREQ_GET_STYLE: {
      auto found = self->styles.find(static_cast<int32_t>(n));
      if (found == self->styles.end()) return 0;
      auto *record = reinterpret_cast<sx_word *>(p);
      record[SX_STYLE_NAME_COPY] = reinterpret_cast<sx_word>(found->second.name.c_str());
      // Without heading flags the record's heading word stays as the caller set it, which is how a
      // test gets a style that matches no heading.
      if (found->second.heading_flags) {
        std::vector<sx_word> heading(SX_HEADING_STYLE_WORDS, 0);
        heading[SX_HSTYLE_NAME] = reinterpret_cast<sx_word>(found->second.name.c_str());
        heading[SX_HSTYLE_FLAGS] = found->second.heading_flags;
        // The record's address goes to the converter. It stays valid when heading_records_ grows,
        // because moving an inner vector keeps its buffer.
        self->heading_records_.push_back(std::move(heading));
        record[SX_STYLE_HEADING] = reinterpret_cast<sx_word>(self->heading_records_.back().data());
      }
      return 1;
    }
    case CREQ_GET_SECTION_LEVEL:
      return self->section_level;
    case CREQ_IMAGE:
      return self->Image(reinterpret_cast<sx_word *>(p), n);
    case CREQ_READER_PASS: {
      if (n != SX_PASS_IMAGE_BYTES) return 1;
      auto *bytes = reinterpret_cast<SxImageBytes *>(p);
      auto found = self->objects.find(bytes->name ? bytes->name : "");
      if (found == self->objects.end()) {
        // The pass itself still answers 1; that the image is unknown is told through result alone.
        bytes->result = 1;
        return 1;
      }
      // In two pieces, as a reader streaming an archive entry would.
      const std::string &data = found->second;
      // Five bytes go out as two and three, and a single byte as an empty piece and one byte. A
      // sink that answers 0 gets no second piece.
      size_t half = data.size() / 2;
      if (bytes->sink(bytes->context, data.data(), static_cast<int32_t>(half)))
        bytes->sink(bytes->context, data.data() + half, static_cast<int32_t>(data.size() - half));
      bytes->result = 0;
      return 1;
    }
    default:
      return 0;
  }
}

// As the module's image request: the name from the token, a path copy or a
// SourceDescriptor copy, and where the token gives no size, the graphics
// module's answer: the size of an image file, 1440 twips for anything else.
intptr_t FakeModule::Image(sx_word *request, intptr_t release) {
  if (release) {
    ++released;
    auto *target = reinterpret_cast<sx_word *>(request[SX_IMAGE_TARGET]);
    // The same word holds either a descriptor or a path. A descriptor starts with kind 3, while a
    // path made below starts with '/', so the first word tells them apart. The name is freed
    // before the descriptor that points to it.
    if (static_cast<uint32_t>(target[0]) == 3) free(reinterpret_cast<void *>(target[SX_SOURCE_NAME]));
    free(target);
    return 0;
  }
  ++acquired;
  const auto *token = reinterpret_cast<const uint8_t *>(request[SX_IMAGE_TOKEN]);
  const char *name = reinterpret_cast<const char *>(token + IMAGE_NAME);
  // The fixed fields have no constant offset, since they follow the name and its zero byte. For
  // "a.png" q is IMAGE_NAME + 6, with the width at q, the height at q + 4 and the flags at q + 8.
  size_t q = IMAGE_NAME + strlen(name) + 1;
  uint32_t width = sx_get_u32(token + q), height = sx_get_u32(token + q + 4),
           flags = sx_get_u32(token + q + 8);
  if (flags & IMAGE_IN_DOCUMENT) {
    auto *source = static_cast<sx_word *>(calloc(SX_SOURCE_WORDS, sizeof(sx_word)));
    source[SX_SOURCE_KIND] = 3;
    source[SX_SOURCE_NAME] = reinterpret_cast<sx_word>(strdup(name));
    request[SX_IMAGE_TARGET] = reinterpret_cast<sx_word>(source);
  } else {
    std::string path = name[0] == '/' ? std::string(name) : files_dir_ + "/" + name;
    request[SX_IMAGE_TARGET] = reinterpret_cast<sx_word>(strdup(path.c_str()));
  }
  // One missing measure discards both: 200 by 0 becomes 1440 by 1440, one inch each way, unless
  // the file tells its size.
  if (!width || !height) {
    width = height = 1440;
    if (!(flags & IMAGE_IN_DOCUMENT)) {
      std::ifstream file(reinterpret_cast<const char *>(request[SX_IMAGE_TARGET]), std::ios::binary);
      std::string head(graphics::kProbeLimit, '\0');
      file.read(head.data(), static_cast<std::streamsize>(head.size()));
      const auto *bytes = reinterpret_cast<const uint8_t *>(head.data());
      // gcount is what was really read, so a file shorter than the probe limit works, and one that
      // cannot be opened gives 0 bytes.
      if (auto size = graphics::ProbeImageSize(bytes, static_cast<size_t>(file.gcount())))
        width = static_cast<uint32_t>(size->width), height = static_cast<uint32_t>(size->height);
    }
  }
  request[SX_IMAGE_WIDTH] = width;
  request[SX_IMAGE_HEIGHT] = height;
  return static_cast<intptr_t>(q + IMAGE_PARSED);
}

ConverterModule::ConverterModule(const std::string &name) {
  std::string path = std::string(SECTEX_MODULE_DIR) + "/" + name + ".so";
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a test, and
  // RTLD_LOCAL keeps one converter's symbols out of the others.
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) throw std::runtime_error(std::string("cannot load ") + path + ": " + dlerror());
  auto entry = reinterpret_cast<SxConverterEntryFn>(dlsym(library_, "sx_ordinal_26"));
  if (!entry) throw std::runtime_error("no sx_ordinal_26 in " + path);
  entry(table_);
}

// The table points into the library, so instances must be closed before this runs.
ConverterModule::~ConverterModule() {
  if (library_) dlclose(library_);
}

void *ConverterModule::Open(FakeModule &module) {
  // Zeroed, and gone as soon as Open returns.
  sx_word block[SX_CBLOCK_WORDS] = {};
  auto open = reinterpret_cast<SxConverterOpenFn>(table_[SX_CONV_OPEN]);
  return open(module.job(), &FakeModule::Request, 0, block, nullptr, 0, module.options(), SX_COPEN_ALWAYS);
}

void ConverterModule::Close(void *instance) {
  reinterpret_cast<SxConverterCloseFn>(table_[SX_CONV_CLOSE])(instance, 0);
}

int32_t ConverterModule::Begin(void *instance, uint32_t flags, int32_t title, uint32_t note_mode) {
  return reinterpret_cast<SxConverterBeginFn>(table_[SX_CONV_BEGIN])(instance, flags, 0, 12, 0, title,
                                                                     note_mode);
}

int32_t ConverterModule::End(void *instance) {
  return reinterpret_cast<SxConverterEndFn>(table_[SX_CONV_END])(instance);
}

intptr_t ConverterModule::Passthrough(void *instance) {
  return reinterpret_cast<SxConverterPassthroughFn>(table_[SX_CONV_PASSTHROUGH])(instance);
}

// The answer of each handler decides where the next token starts, which lets a date step over more
// bytes than its header states.
int64_t ConverterModule::Feed(void *instance, const std::string &bytes) {
  const auto *handlers = reinterpret_cast<const SxTokenHandlerFn *>(table_[SX_CONV_HANDLERS]);
  auto count = static_cast<size_t>(table_[SX_CONV_HANDLER_COUNT] ? table_[SX_CONV_HANDLER_COUNT] : 39);
  const auto *data = reinterpret_cast<const uint8_t *>(bytes.data());
  size_t offset = 0;
  while (offset < bytes.size()) {
    uint8_t code = data[offset];
    int64_t length;
    if (code < count && handlers[code]) {
      length = handlers[code](instance, data + offset);
    } else if (code == TOKEN_FILLER) {
      length = 1;
    } else {
      // A code without a handler is skipped by its stated length, provided that the five header
      // bytes are all there; a cut header counts as a failure.
      length = offset + TOKEN_HEADER <= bytes.size() ? sx_get_i32(data + offset + 1) : -1;
    }
    // A length below 1 would keep the loop in place or send it backwards. The offset answered is
    // that of the failing token's first byte.
    if (length < 1) return static_cast<int64_t>(offset);
    offset += static_cast<size_t>(length);
  }
  return -1;
}

// Writes the chunks in the order PNG asks for, with big-endian numbers. The checksums of IHDR,
// pHYs and IDAT are zero and IDAT is empty, so this serves for reading the size, not for decoding
// a picture.
std::string PngBytes(uint32_t width, uint32_t height, uint32_t dots_per_meter) {
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  std::string png = "\x89PNG\r\n\x1a\n";
  png += be32(13) + "IHDR" + be32(width) + be32(height) + std::string("\x08\x06\x00\x00\x00", 5) + be32(0);
  // The resolution chunk is left out when it is 0. Its nine bytes are two numbers and the unit, 1
  // for metre; 300 dots per inch is about 11811.
  if (dots_per_meter)
    png += be32(9) + "pHYs" + be32(dots_per_meter) + be32(dots_per_meter) + std::string(1, '\x01') + be32(0);
  png += be32(0) + "IDAT" + be32(0);
  png += be32(0) + "IEND" + be32(0xAE426082);
  return png;
}

}  // namespace sectex::test
