// Opening the package and inflating its parts within the limits.
#include "readers/common/package.h"

#include <algorithm>
#include <cstring>

#include "readers/common/inflate_thread.h"
#include "readers/common/limits.h"
#include "readers/common/reader_error.h"

namespace kit {

int32_t CodeOfZipError(int zipError) {
  switch (zipError) {
    case ZIP_ER_NOZIP:
      return SX_RERR_NOT_ZIP;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_NOENT:
    case ZIP_ER_SEEK:
      return SX_RERR_IO;
    case ZIP_ER_MEMORY:
      return SX_RERR_MEMORY;
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
      return SX_RERR_ENCRYPTED;
    default:
      return SX_RERR_CORRUPT;
  }
}

namespace {

constexpr size_t kWindowSize = 64 * 1024;
constexpr unsigned char kOleMagic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// An encrypted document is an OLE compound file holding an EncryptionInfo
// stream instead of a zip; any other OLE file is simply no zip.
int32_t ClassifyOleFile(InputStream &stream) {
  static const char kName[] = "E\0n\0c\0r\0y\0p\0t\0i\0o\0n\0I\0n\0f\0o\0";
  constexpr size_t kNameBytes = sizeof(kName) - 1;
  std::vector<char> block(64 * 1024 + kNameBytes);
  size_t kept = 0;
  if (!stream.SeekTo(0)) return SX_RERR_IO;
  for (;;) {
    const int64_t got = stream.Read(block.data() + kept, block.size() - kept);
    if (got < 0) return SX_RERR_IO;
    if (got == 0) return SX_RERR_NOT_ZIP;
    const size_t have = kept + static_cast<size_t>(got);
    for (size_t i = 0; i + kNameBytes <= have; ++i) {
      if (std::memcmp(block.data() + i, kName, kNameBytes) == 0) return SX_RERR_ENCRYPTED;
    }
    kept = have < kNameBytes ? have : kNameBytes;
    std::memmove(block.data(), block.data() + have - kept, kept);
  }
}

// Reads the first bytes: a zip goes on to libzip, an OLE file is told
// apart as encrypted or not, anything shorter than a zip header is refused.
void CheckFileKind(InputStream &stream, bool *startsAsZip) {
  unsigned char magic[8] = {};
  size_t got = 0;
  if (!stream.SeekTo(0)) throw ReaderError(SX_RERR_IO);
  while (got < sizeof(magic)) {
    const int64_t read = stream.Read(magic + got, sizeof(magic) - got);
    if (read < 0) throw ReaderError(SX_RERR_IO);
    if (read == 0) break;
    got += static_cast<size_t>(read);
  }
  int32_t code = 0;
  if (got < 4) {
    code = SX_RERR_NOT_ZIP;
  } else if (std::memcmp(magic, "PK\3\4", 4) == 0) {
    *startsAsZip = true;
  } else if (got == sizeof(magic) && std::memcmp(magic, kOleMagic, sizeof(magic)) == 0) {
    code = ClassifyOleFile(stream);
  }
  if (code) throw ReaderError(code);
}

}  // namespace

Package::Package(sx_word *stream, uint64_t budget) : stream_(stream) {
  bool startsAsZip = false;
  CheckFileKind(stream_, &startsAsZip);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t *source = CreateStreamSource(stream_, &error);
  // No ZIP_CHECKCONS: real documents often fail its strict header checks;
  // damage still shows when a part is inflated (CRC, sizes).
  if (source) archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
  const int code = zip_error_code_zip(&error);
  zip_error_fini(&error);
  if (!archive_) {
    if (source) zip_source_free(source);
    // A file that begins as a zip but has no directory was cut short.
    throw ReaderError(code == ZIP_ER_NOZIP && startsAsZip ? SX_RERR_CORRUPT : CodeOfZipError(code));
  }
  try {
    CheckEntries(budget ? budget : kDefaultInflationBudget);
  } catch (...) {
    zip_discard(archive_);
    throw;
  }
}

// What the directory promises, judged before anything is inflated: the
// declared sizes of all entries within the budget, and no large entry that
// claims a bomb's ratio. PartReader holds every entry to its declared size.
void Package::CheckEntries(uint64_t budget) {
  const zip_int64_t entries = zip_get_num_entries(archive_, 0);
  if (entries < 0) throw ReaderError(SX_RERR_CORRUPT);
  if (entries > kMaxEntries) throw ReaderError(SX_RERR_TOO_MANY_ENTRIES);
  uint64_t total = 0;
  for (zip_int64_t i = 0; i < entries; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(archive_, static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
      throw ReaderError(SX_RERR_CORRUPT);
    }
    if ((stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE) {
      throw ReaderError(SX_RERR_ENCRYPTED);
    }
    if (!(stat.valid & ZIP_STAT_SIZE)) continue;
    if (stat.size > budget - total) throw ReaderError(SX_RERR_TOO_LARGE);
    total += stat.size;
    const uint64_t compressed = (stat.valid & ZIP_STAT_COMP_SIZE) ? stat.comp_size : 0;
    if (InflatesLikeABomb(stat.size, std::min(compressed, archiveSize()))) {
      throw ReaderError(SX_RERR_INFLATION);
    }
  }
}

Package::~Package() { zip_discard(archive_); }

std::optional<zip_uint64_t> Package::Find(std::string_view name) const {
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  if (name.empty()) return std::nullopt;
  const std::string copy(name);
  zip_int64_t index = zip_name_locate(archive_, copy.c_str(), 0);
  if (index < 0) index = zip_name_locate(archive_, copy.c_str(), ZIP_FL_NOCASE);
  if (index < 0) return std::nullopt;
  return static_cast<zip_uint64_t>(index);
}

std::optional<std::string> Package::Head(std::string_view name, size_t max) const {
  const auto index = Find(name);
  if (!index) return std::nullopt;
  PartReader reader(*this, *index);
  std::string bytes(max, '\0');
  size_t got = 0;
  while (got < max) {
    const size_t read = reader.Read(bytes.data() + got, max - got);
    if (read == 0) break;
    got += read;
  }
  bytes.resize(got);
  return bytes;
}

PartReader::PartReader(const Package &package, zip_uint64_t index) {
  zip_stat_t stat;
  if (zip_stat_index(package.archive(), index, 0, &stat) != 0) throw ReaderError(SX_RERR_CORRUPT);
  size_ = (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0;
  file_ = zip_fopen_index(package.archive(), index, 0);
  if (!file_) throw ReaderError(CodeOfZipError(zip_error_code_zip(zip_get_error(package.archive()))));
}

PartReader::~PartReader() { zip_fclose(file_); }

size_t PartReader::Read(char *buffer, size_t size) {
  const zip_int64_t got = zip_fread(file_, buffer, size);
  if (got < 0) throw ReaderError(CodeOfZipError(zip_error_code_zip(zip_file_get_error(file_))));
  inflated_ += static_cast<uint64_t>(got);
  // The directory's sizes passed the budget and the ratio: an entry that
  // inflates beyond its own is damaged or lying.
  if (inflated_ > size_) throw ReaderError(SX_RERR_CORRUPT);
  return static_cast<size_t>(got);
}

PartCursor::PartCursor(const Package &package, zip_uint64_t index, bool ahead)
    : package_(package), index_(index), ahead_(ahead) {
  Open();
}

PartCursor::~PartCursor() = default;

// Starts the part from its beginning, on the inflating thread when asked
// and possible.
void PartCursor::Open() {
  thread_.reset();
  reader_.reset();
  if (ahead_) thread_ = InflateThread::Start(package_, index_);
  if (thread_) {
    size_ = thread_->size();
  } else {
    reader_ = std::make_unique<PartReader>(package_, index_);
    size_ = reader_->declaredSize();
    if (window_.empty()) window_.resize(kWindowSize);
  }
  windowStart_ = 0;
  begin_ = end_ = 0;
}

bool PartCursor::Refill() {
  windowStart_ += end_;
  begin_ = end_ = 0;
  if (thread_) {
    const std::string_view block = thread_->Next();
    data_ = block.data();
    end_ = block.size();
  } else {
    data_ = window_.data();
    end_ = reader_->Read(window_.data(), window_.size());
  }
  return end_ > 0;
}

std::string_view PartCursor::Next(size_t max) {
  if (begin_ == end_ && !Refill()) return {};
  const size_t count = std::min(max, end_ - begin_);
  std::string_view bytes(data_ + begin_, count);
  begin_ += count;
  return bytes;
}

void PartCursor::Seek(uint64_t offset) {
  if (offset < windowStart_) Open();
  while (offset > windowStart_ + end_) {
    if (!Refill()) return;
  }
  begin_ = static_cast<size_t>(offset - windowStart_);
}

}  // namespace kit
