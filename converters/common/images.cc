/*
 * Reads the image that a token names and places it in the output, either as a file in the output
 * folder or as a data: URI. Place asks the module for the source, and Fetch streams its bytes into
 * an ImageSink, which enforces the size limit. The format is then detected from the leading bytes,
 * SVG is rewritten by the sanitizer, and the result is named or encoded. Copies are remembered by
 * source so that a repeated image shares one file, while embedded images are built anew. Byte
 * budget, omitted images and the first write error are kept in the caller's report, when there is
 * one.
 */
#include "converters/common/images.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "converters/common/identifiers.h"
#include "converters/common/svg_sanitizer.h"
#include "graphics/image_probe.h"
#include "sectex/reader.h"

namespace sectex::conv {

// Where an image's bytes go as they are read.
class ImageSink {
 public:
  virtual ~ImageSink() = default;
  // False tells the source to stop reading; both sinks refuse a chunk that would pass the limit as
  // a whole, not in part.
  virtual bool Add(const void *bytes, size_t count) = 0;
};

namespace {

// Caps one image even when the report sets no budget or a larger one.
constexpr uint64_t kMaxImageBytes = 256ull << 20;

// Creates one prefix after another: "/a/b" makes "/a", then "/a/b". The search starts at 1 so that
// a leading slash gives no empty prefix.
bool MakeDirectories(const std::string &path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    std::string part = path.substr(0, slash);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    if (slash == std::string::npos) break;
  }
  // EEXIST is also what mkdir gives for a plain file of that name, so the end result is checked to
  // be a directory.
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// rename that fails with EEXIST rather than replace a file; file systems
// without it get a hard link and the removal of the old name.
bool RenameNoReplace(const std::string &from, const std::string &to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Any other error, EEXIST above all, stays in errno for the caller. link also fails with EEXIST
  // when the new name exists, so the fallback keeps the same promise.
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (link(from.c_str(), to.c_str()) != 0) return false;
  unlink(from.c_str());
  return true;
}

// A temporary file in the output folder that becomes the image file by
// rename, so that no half-written image is ever left under its name. It
// tells a failed write (the document fails) from an image that is too
// large for its limit (the image is left out).
class PendingFile final : public ImageSink {
 public:
  PendingFile(const std::string &dir, uint64_t limit) : path_(dir + "/.sectex-image-XXXXXX"), limit_(limit) {
    // mkstemp replaces the X's in path_ itself, so path_ then holds the real name for the later
    // rename or unlink.
    fd_ = mkstemp(path_.data());
    if (fd_ < 0) writeError_ = errno;
  }
  ~PendingFile() {
    if (fd_ >= 0) close(fd_);
    // Covers each early return in CopyImage: a file that never got its final name is removed.
    if (!kept_) unlink(path_.c_str());
  }
  PendingFile(const PendingFile &) = delete;
  PendingFile &operator=(const PendingFile &) = delete;

  bool ok() const { return fd_ >= 0 && !failed_ && writeError_ == 0 && !overLimit_; }
  int writeError() const { return writeError_; }
  bool overLimit() const { return overLimit_; }
  uint64_t written() const { return written_; }
  int fd() const { return fd_; }
  const std::vector<uint8_t> &head() const { return head_; }
  bool Add(const void *bytes, size_t count) override {
    if (!ok()) return false;
    // written_ never passes limit_, so the subtraction cannot wrap. With a limit of 100 and 90
    // written, 11 more bytes are refused and 10 are accepted.
    if (count > limit_ - written_) return overLimit_ = true, false;
    written_ += count;
    // Keeps only the first kProbeLimit bytes for format detection; once head_ is full, keep is 0.
    size_t keep = std::min(count, graphics::kProbeLimit - std::min(head_.size(), graphics::kProbeLimit));
    head_.insert(head_.end(), static_cast<const uint8_t *>(bytes),
                 static_cast<const uint8_t *>(bytes) + keep);
    // write may take fewer bytes than asked, so the loop goes on from done. A result of 0 sets no
    // errno and is reported as EIO.
    for (size_t done = 0; done < count;) {
      ssize_t n = write(fd_, static_cast<const uint8_t *>(bytes) + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return writeError_ = n < 0 ? errno : EIO, false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  void Fail() { failed_ = true; }
  // Gives the file its name, never over an existing file (EEXIST then,
  // and the file stays pending for another name).
  bool KeepAs(const std::string &path) {
    // After the first call closes the descriptor, ok() is false for good; closed_ is what lets a
    // second call try another name.
    if (!ok() && !closed_) return false;
    if (!closed_) {
      // mkstemp creates the file readable by its owner only, hence the new mode. close is checked
      // because some file systems report a failed write only there.
      if (fchmod(fd_, 0644) != 0 || close(fd_) != 0) return fd_ = -1, writeError_ = errno, false;
      fd_ = -1;
      closed_ = true;
    }
    if (!RenameNoReplace(path_, path)) return writeError_ = errno, false;
    kept_ = true;
    return true;
  }
  // Called between two names, so that EEXIST for the first does not linger as the error of the
  // file.
  void ClearError() { writeError_ = 0; }

 private:
  std::string path_;
  uint64_t limit_;
  int fd_ = -1;
  int writeError_ = 0;
  bool failed_ = false, overLimit_ = false, kept_ = false, closed_ = false;
  uint64_t written_ = 0;
  std::vector<uint8_t> head_;
};

// An image's bytes in memory, up to a limit, for a data: URI.
class ImageBuffer final : public ImageSink {
 public:
  explicit ImageBuffer(uint64_t limit) : limit_(limit) {}
  bool overLimit() const { return overLimit_; }
  const std::string &bytes() const { return bytes_; }
  bool Add(const void *bytes, size_t count) override {
    // The flag stays set, so a smaller chunk after a refused one is refused too and bytes_ never
    // has a gap.
    if (overLimit_ || count > limit_ - bytes_.size()) return overLimit_ = true, false;
    bytes_.append(static_cast<const char *>(bytes), count);
    return true;
  }

 private:
  uint64_t limit_;
  bool overLimit_ = false;
  std::string bytes_;
};

// Re-writes the SVG in from without what could run or fetch anything.
bool SanitizeInto(PendingFile &from, PendingFile &to) {
  SvgSanitizer sanitizer([&](std::string_view bytes) { return to.Add(bytes.data(), bytes.size()); });
  // The descriptor still stands at the end of what Add wrote, so reading has to start over from
  // the beginning.
  if (lseek(from.fd(), 0, SEEK_SET) != 0) return false;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    const ssize_t n = read(from.fd(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    // The empty read at the end of the file is passed on too, as the call that tells the sanitizer
    // the input is complete.
    if (!sanitizer.Feed(buffer.data(), static_cast<size_t>(n), n == 0)) return false;
    if (n == 0) return true;
  }
}

bool CopyFromPath(const char *path, ImageSink &out) {
  // The module resolves linked pictures beside the document; a path still
  // relative would be read from wherever the command happens to run.
  if (path[0] != '/') return false;
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. The type is then checked
  // on the open descriptor, so the check and the reads concern the same file.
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
    // A refusal by the sink ends the loop and becomes the result; reaching the end of the file
    // leaves ok true, even for an empty file.
    ok = out.Add(buffer.data(), static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

extern "C" int32_t SinkImageBytes(void *context, const void *bytes, int32_t count) {
  // A negative count cast to size_t would become a huge length.
  if (count < 0) return 0;
  return static_cast<ImageSink *>(context)->Add(bytes, static_cast<size_t>(count)) ? 1 : 0;
}

const char *MediaType(graphics::ImageFormat format) {
  switch (format) {
    case graphics::ImageFormat::kPng:
      return "image/png";
    case graphics::ImageFormat::kJpeg:
      return "image/jpeg";
    case graphics::ImageFormat::kGif:
      return "image/gif";
    case graphics::ImageFormat::kBmp:
      return "image/bmp";
    case graphics::ImageFormat::kWebp:
      return "image/webp";
    case graphics::ImageFormat::kTiff:
      return "image/tiff";
    case graphics::ImageFormat::kSvg:
      return "image/svg+xml";
    case graphics::ImageFormat::kUnknown:
      break;
  }
  return "application/octet-stream";
}

// Base64 with padding, built from groups of 24 bits. One left-over byte gives two digits and "==",
// two give three digits and "=": "A" becomes "QQ==" and "AB" becomes "QUI=".
std::string DataUri(graphics::ImageFormat format, std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string uri = std::string("data:") + MediaType(format) + ";base64,";
  uri.reserve(uri.size() + (bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  auto byte = [&](size_t k) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[k])); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) uri += kDigits[(group >> shift) & 63];
  }
  if (const size_t rest = bytes.size() - i; rest > 0) {
    const uint32_t group = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0);
    uri += kDigits[group >> 18];
    uri += kDigits[(group >> 12) & 63];
    uri += rest == 2 ? kDigits[(group >> 6) & 63] : '=';
    uri += '=';
  }
  return uri;
}

// Splits at either kind of slash, so neither form of path reaches the output name. A name that
// ends in a slash gives an empty string, which UniqueFileName turns into "image".
std::string BaseName(const std::string &name) {
  size_t slash = name.find_last_of("/\\");
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

// The name has variable length and ends with a NUL; the other fields are found relative to q, the
// byte after it. A 5-byte name puts q at IMAGE_NAME + 6. A missing NUL or field rejects the whole
// token.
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

ImageExporter::ImageExporter(const Requests &requests, const char *outputDir, const char *prefix, bool embed,
                             SxImageReport *report)
    : requests_(requests), embed_(embed), enabled_(embed || (outputDir && *outputDir)), report_(report) {
  // Without embedding and without a folder the exporter stays disabled: Copy then makes no file
  // and leaves the reference empty.
  if (enabled_ && !embed_) outputDir_ = outputDir;
  if (prefix) prefix_ = prefix;
}

std::string ImageExporter::SourceKey(const sx_word *request, const ImageToken &image) const {
  // Names that reach one object or one file give one copy, however they
  // are spelt: the reader's part for an object, the inode for a file.
  if (image.flags & IMAGE_IN_DOCUMENT) {
    // The prefixes keep the kinds of key apart, so an object and a linked file of the same name do
    // not share a copy.
    if (auto part = requests_.ReaderImagePart(image.name.c_str())) return "part:" + std::to_string(*part);
    return "object:" + image.name;
  }
  struct stat info;
  const char *path = reinterpret_cast<const char *>(request[SX_IMAGE_TARGET]);
  // stat follows symbolic links, so a link and the file it points to give the same key.
  if (stat(path, &info) == 0)
    return "inode:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
  return "file:" + image.name;
}

PlacedImage ImageExporter::Place(const uint8_t *token, const ImageToken &image) {
  PlacedImage placed;
  // The token's sizes are unsigned and the placed ones signed: 3000000000 is clamped to 2147483647
  // rather than turning negative.
  placed.width = static_cast<int32_t>(std::min<uint32_t>(image.width, INT32_MAX));
  placed.height = static_cast<int32_t>(std::min<uint32_t>(image.height, INT32_MAX));
  sx_word request[SX_IMAGE_WORDS] = {};
  request[SX_IMAGE_TOKEN] = reinterpret_cast<sx_word>(token);
  requests_.Image(request, false);
  if (request[SX_IMAGE_TARGET] == 0) return placed;  // the module could not find or copy it

  if (embed_) {
    // Built again for every use rather than kept: the job holds one image
    // in memory at a time.
    if (auto uri = EmbedImage(request, image)) placed.reference = std::move(*uri);
    // In both branches the second request comes after the last read of the target that the first
    // one filled in.
    requests_.Image(request, true);
  } else {
    Copy(request, image, placed);
  }
  // The module's answer holds the token's size, or the graphics module's
  // when the token gives none.
  if (!image.width || !image.height) {
    placed.width = static_cast<int32_t>(request[SX_IMAGE_WIDTH]);
    placed.height = static_cast<int32_t>(request[SX_IMAGE_HEIGHT]);
  }
  return placed;
}

void ImageExporter::Copy(sx_word *request, const ImageToken &image, PlacedImage &placed) {
  const std::string source = SourceKey(request, image);
  auto found = copies_.find(source);
  // A failed copy is stored as well, as an empty value, so a repeated image is neither read again
  // nor counted as omitted twice.
  if (found == copies_.end() && enabled_) found = copies_.emplace(source, CopyImage(request, image)).first;
  requests_.Image(request, true);
  // The error belongs to the exporter, not to this image, so an image placed after a failed one
  // reports it too.
  placed.writeFailed = writeError_ != 0;

  if (found != copies_.end() && found->second) placed.reference = prefix_ + *found->second;
}

void ImageExporter::WriteFailed(int error) {
  // The first error wins, and 0 becomes EIO because 0 means that nothing failed.
  if (writeError_ == 0) writeError_ = error ? error : EIO;
  if (report_ && report_->writeError == 0) report_->writeError = writeError_;
}

// A budget of 0 means none, leaving just the fixed cap. With a budget of 1000, 400 written leaves
// 600, and 1200 written leaves 0 instead of wrapping.
uint64_t ImageExporter::BytesLeft() const {
  if (!report_ || report_->byteBudget == 0) return kMaxImageBytes;
  const uint64_t left =
      report_->bytesWritten < report_->byteBudget ? report_->byteBudget - report_->bytesWritten : 0;
  return std::min(left, kMaxImageBytes);
}

bool ImageExporter::Fetch(const sx_word *request, const ImageToken &image, ImageSink &out) {
  // The same word holds two things: a path for a linked image, a source descriptor for one in the
  // document. IMAGE_IN_DOCUMENT decides which cast is valid.
  const sx_word *target = reinterpret_cast<const sx_word *>(request[SX_IMAGE_TARGET]);
  if (!(image.flags & IMAGE_IN_DOCUMENT)) return CopyFromPath(reinterpret_cast<const char *>(target), out);
  const char *object = static_cast<uint32_t>(target[SX_SOURCE_KIND]) == 3
                           ? reinterpret_cast<const char *>(target[SX_SOURCE_NAME])
                           : nullptr;
  SxImageBytes bytes{object, &SinkImageBytes, &out, -1};
  return object && requests_.ReaderImageBytes(&bytes);
}

// Tells which limit a sink is working under, since only images dropped for the budget count as
// omitted. A 300 MiB budget does not bind at first, but does once 100 MiB are written.
bool ImageExporter::BudgetBound() const {
  return report_ && report_->byteBudget != 0 && BytesLeft() < kMaxImageBytes;
}

std::optional<std::string> ImageExporter::EmbedImage(const sx_word *request, const ImageToken &image) {
  const bool budgetBound = BudgetBound();
  ImageBuffer buffer(BytesLeft());
  const bool copied = Fetch(request, image, buffer);
  // Tested before copied, because a full buffer makes Fetch fail as well and the omission would
  // then go uncounted.
  if (buffer.overLimit() && budgetBound) {
    if (report_) ++report_->omitted;
    return std::nullopt;
  }
  if (!copied || buffer.overLimit()) return std::nullopt;
  const std::string &bytes = buffer.bytes();
  const auto *head = reinterpret_cast<const uint8_t *>(bytes.data());
  const graphics::ImageFormat format =
      graphics::DetectFormat(head, std::min(bytes.size(), graphics::kProbeLimit));
  if (format == graphics::ImageFormat::kUnknown) return std::nullopt;
  std::string uri;
  if (format == graphics::ImageFormat::kSvg) {
    ImageBuffer clean(BytesLeft());
    SvgSanitizer sanitizer([&](std::string_view part) { return clean.Add(part.data(), part.size()); });
    if (!sanitizer.Feed(bytes.data(), bytes.size(), true)) return std::nullopt;
    uri = DataUri(format, clean.bytes());
  } else {
    uri = DataUri(format, bytes);
  }
  // The budget counts what goes into the output: the URI, for every use.
  if (uri.size() > BytesLeft()) {
    if (budgetBound && report_) ++report_->omitted;
    return std::nullopt;
  }
  if (report_) report_->bytesWritten += uri.size();
  return uri;
}

// Fetches into a temporary file, checks the format, sanitizes SVG into a second one and names
// whichever is kept. An empty result means that the image is left out; WriteFailed is called only
// where writing itself failed.
std::optional<std::string> ImageExporter::CopyImage(const sx_word *request, const ImageToken &image) {
  if (!MakeDirectories(outputDir_)) {
    WriteFailed(errno);
    return std::nullopt;
  }
  const bool budgetBound = BudgetBound();
  PendingFile file(outputDir_, BytesLeft());
  if (!file.ok()) {
    WriteFailed(file.writeError());
    return std::nullopt;
  }
  const bool copied = Fetch(request, image, file);
  // The causes are told apart in this order because a write error or a reached limit also makes
  // Fetch return false.
  if (file.writeError()) {
    WriteFailed(file.writeError());
    return std::nullopt;
  }
  if (file.overLimit() && budgetBound) {
    if (report_) ++report_->omitted;
    return std::nullopt;
  }
  if (!copied || !file.ok()) return std::nullopt;
  // Only what is an image in a known format is kept: a document cannot make
  // the converter copy other files into the output.
  graphics::ImageFormat format = graphics::DetectFormat(file.head().data(), file.head().size());
  if (format == graphics::ImageFormat::kUnknown) return std::nullopt;
  std::string name;
  PendingFile *kept = &file;
  // Declared outside the branch because kept may point to it until the file is named. The raw SVG
  // is then never kept, and its destructor removes it.
  std::optional<PendingFile> sanitized;
  if (format == graphics::ImageFormat::kSvg) {
    sanitized.emplace(outputDir_, BytesLeft());
    const bool clean = SanitizeInto(file, *sanitized);
    if (sanitized->writeError()) {
      WriteFailed(sanitized->writeError());
      return std::nullopt;
    }
    if (!clean) return std::nullopt;
    kept = &*sanitized;
  }
  // A name taken by a file already in the folder is never written over.
  for (;;) {
    name = UniqueFileName(BaseName(image.name), graphics::FormatExtension(format));
    if (kept->KeepAs(outputDir_ + "/" + name)) break;
    if (kept->writeError() != EEXIST) {
      WriteFailed(kept->writeError());
      return std::nullopt;
    }
    kept->ClearError();
  }
  if (report_) {
    // For SVG this is the size of the sanitized file, not of the source.
    report_->bytesWritten += kept->written();
    if (report_->written) report_->written(report_->context, name.c_str());
  }
  return name;
}

// The extension comes from the detected format, not from the source name: "photo.jpeg" holding a
// PNG becomes "photo.png", and a bare ".png" becomes "image.png".
std::string ImageExporter::UniqueFileName(const std::string &source, const char *extension) {
  std::string stem = source.substr(0, source.rfind('.'));
  while (!stem.empty() && stem.front() == '.') stem.erase(0, 1);
  stem = SanitizeName(stem, 60);
  if (stem.empty()) stem = "image";
  std::string name = stem + "." + extension;
  if (fileNames_.count(name)) {
    // A counter per stem: n images of one name cost O(n), not O(n^2).
    int &next = nextSuffix_.try_emplace(name, 2).first->second;
    do name = stem + "-" + std::to_string(next++) + "." + extension;
    while (fileNames_.count(name));
  }
  fileNames_.insert(name);
  return name;
}

}  // namespace sectex::conv
