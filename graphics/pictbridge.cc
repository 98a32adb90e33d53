// The graphics module: ordinal 3 answers an image file's width and height in
// twips from its first bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "graphics/image_probe.h"
#include "sectex/graphics.h"

namespace {

// Reads at most kProbeLimit bytes of a regular file; empty on any failure.
std::vector<uint8_t> ReadHead(const char *path) {
  std::vector<uint8_t> head;
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return head;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    head.resize(sectex::graphics::kProbeLimit);
    size_t filled = 0;
    while (filled < head.size()) {
      ssize_t got = read(fd, head.data() + filled, head.size() - filled);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      filled += static_cast<size_t>(got);
    }
    head.resize(filled);
  }
  close(fd);
  return head;
}

}  // namespace

SX_EXPORT int32_t sx_ordinal_3(sx_word *, void *, intptr_t, const void *target, int32_t *width,
                               int32_t *height) {
  if (!target || !width || !height) return 1;
  // A SourceDescriptor copy starts with the word 3: its first byte is 3 and
  // its second 0. A path's second byte is only read when its first is not
  // its terminator, so a short path is never read past its end.
  const auto *bytes = static_cast<const unsigned char *>(target);
  if (bytes[0] == 3 && bytes[1] == 0) return 1;
  std::vector<uint8_t> head = ReadHead(static_cast<const char *>(target));
  auto size = sectex::graphics::ProbeImageSize(head.data(), head.size());
  if (!size) return 1;
  *width = size->width;
  *height = size->height;
  return 0;
}
