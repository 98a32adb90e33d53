#include "converters/common/images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "converters/common/identifiers.h"
#include "graphics/image_probe.h"
#include "sectex/reader.h"

namespace sectex::conv {
namespace {

constexpr int64_t kMaxImageBytes = 256ll << 20;

bool MakeDirectories(const std::string &path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A temporary file in the output folder that becomes the image file by
// rename, so that no half-written image is ever left under its name.
class PendingFile {
 public:
  explicit PendingFile(const std::string &dir) : path_(dir + "/.sectex-image-XXXXXX") {
    fd_ = mkstemp(path_.data());
  }
  ~PendingFile() {
    if (fd_ >= 0) close(fd_);
    if (!kept_) unlink(path_.c_str());
  }
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;

  bool ok() const { return fd_ >= 0 && !failed_; }
  const std::vector<uint8_t> &head() const { return head_; }
  bool Add(const void *bytes, size_t count) {
    if (!ok()) return false;
    written_ += static_cast<int64_t>(count);
    if (written_ > kMaxImageBytes) return failed_ = true, false;
    size_t keep = std::min(count, graphics::kProbeLimit - std::min(head_.size(), graphics::kProbeLimit));
    head_.insert(head_.end(), static_cast<const uint8_t *>(bytes),
                 static_cast<const uint8_t *>(bytes) + keep);
    for (size_t done = 0; done < count;) {
      ssize_t n = write(fd_, static_cast<const uint8_t *>(bytes) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return failed_ = true, false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  void Fail() { failed_ = true; }
  bool KeepAs(const std::string &path) {
    if (!ok() || fchmod(fd_, 0644) != 0) return false;
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) return false;
    kept_ = rename(path_.c_str(), path.c_str()) == 0;
    return kept_;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool failed_ = false, kept_ = false;
  int64_t written_ = 0;
  std::vector<uint8_t> head_;
};

bool CopyFromPath(const char *path, PendingFile &out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::vector<uint8_t> buffer(64 * 1024);
  while (ok) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = out.Add(buffer.data(), static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

extern "C" int32_t SinkImageBytes(void *context, const void *bytes, int32_t count) {
  if (count < 0) return 0;
  return static_cast<PendingFile *>(context)->Add(bytes, static_cast<size_t>(count)) ? 1 : 0;
}

std::string BaseName(const std::string &name) {
  size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::optional<ImageToken> ParseImage(const TokenView &token) {
  int32_t length = token.length();
  if (length < IMAGE_NAME + 1) return std::nullopt;
  std::string_view rest = token.Bytes(IMAGE_NAME, length - IMAGE_NAME);
  size_t end = rest.find('\0');
  if (end == std::string_view::npos) return std::nullopt;
  int32_t q = IMAGE_NAME + static_cast<int32_t>(end) + 1;
  ImageToken image;
  image.name = std::string(rest.substr(0, end));
  auto width = token.U32(q + IMAGE_WIDTH), height = token.U32(q + IMAGE_HEIGHT);
  auto flags = token.U32(q + IMAGE_FLAGS);
  auto alt = token.Counted(q + IMAGE_ALT_LENGTH, q + IMAGE_ALT);
  if (!width || !height || !flags || !alt) return std::nullopt;
  image.width = *width, image.height = *height, image.flags = *flags;
  image.alt = std::string(*alt);
  return image;
}

ImageExporter::ImageExporter(const Requests &requests, const char *outputDir, const char *prefix)
    : requests_(requests), enabled_(outputDir && *outputDir) {
  if (enabled_) outputDir_ = outputDir;
  if (prefix) prefix_ = prefix;
}

PlacedImage ImageExporter::Place(const uint8_t *token, const ImageToken &image) {
  PlacedImage placed;
  placed.width = static_cast<int32_t>(std::min<uint32_t>(image.width, INT32_MAX));
  placed.height = static_cast<int32_t>(std::min<uint32_t>(image.height, INT32_MAX));
  sx_word request[SX_IMAGE_WORDS] = {};
  request[SX_IMAGE_TOKEN] = reinterpret_cast<sx_word>(token);
  requests_.Image(request, false);
  if (request[SX_IMAGE_TARGET] == 0) return placed;  // the module could not find or copy it

  std::string source = (image.flags & IMAGE_IN_DOCUMENT ? "object:" : "file:") + image.name;
  auto found = copies_.find(source);
  if (found == copies_.end() && enabled_) found = copies_.emplace(source, CopyImage(request, image)).first;
  requests_.Image(request, true);

  if (found != copies_.end() && found->second) placed.reference = prefix_ + *found->second;
  // The module's answer holds the token's size, or the graphics module's
  // when the token gives none.
  if (!image.width || !image.height) {
    placed.width = static_cast<int32_t>(request[SX_IMAGE_WIDTH]);
    placed.height = static_cast<int32_t>(request[SX_IMAGE_HEIGHT]);
  }
  return placed;
}

std::optional<std::string> ImageExporter::CopyImage(const sx_word *request, const ImageToken &image) {
  if (!MakeDirectories(outputDir_)) return std::nullopt;
  PendingFile file(outputDir_);
  if (!file.ok()) return std::nullopt;
  const sx_word *target = reinterpret_cast<const sx_word *>(request[SX_IMAGE_TARGET]);
  bool copied;
  if (image.flags & IMAGE_IN_DOCUMENT) {
    const char *object = static_cast<uint32_t>(target[SX_SOURCE_KIND]) == 3
                             ? reinterpret_cast<const char *>(target[SX_SOURCE_NAME])
                             : nullptr;
    SxImageBytes bytes{object, &SinkImageBytes, &file, -1};
    copied = object && requests_.ReaderImageBytes(&bytes);
  } else {
    copied = CopyFromPath(reinterpret_cast<const char *>(target), file);
  }
  if (!copied || !file.ok()) return std::nullopt;
  // Only what is an image in a known format is kept: a document cannot make
  // the converter copy other files into the output.
  graphics::ImageFormat format = graphics::DetectFormat(file.head().data(), file.head().size());
  if (format == graphics::ImageFormat::kUnknown) return std::nullopt;
  std::string name = UniqueFileName(BaseName(image.name), graphics::FormatExtension(format));
  if (!file.KeepAs(outputDir_ + "/" + name)) {
    fileNames_.erase(name);
    return std::nullopt;
  }
  return name;
}

std::string ImageExporter::UniqueFileName(const std::string &source, const char *extension) {
  std::string stem = source.substr(0, source.rfind('.'));
  while (!stem.empty() && stem.front() == '.') stem.erase(0, 1);
  stem = SanitizeName(stem, 60);
  if (stem.empty()) stem = "image";
  std::string name = stem + "." + extension;
  for (int n = 2; fileNames_.count(name); ++n) name = stem + "-" + std::to_string(n) + "." + extension;
  fileNames_.insert(name);
  return name;
}

}  // namespace sectex::conv
