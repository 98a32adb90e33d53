// Image requests: the converter hands over an image token and gets back
// something it can open, a file path or a copy of the input's source
// descriptor for an image held inside the document, with the image's
// dimensions (from the graphics module when the token gives none). A second
// request with the same record releases what the first produced.
#include "module/output/image_requests.h"

#include <cstring>

#include "module/interface/host_access.h"
#include "module/platform/file_system.h"
#include "sectex/graphics.h"
#include "sectex/tokens.h"

namespace sectex {
namespace {

constexpr const char *kGraphicsModule = "pictbridge.dll";
constexpr int32_t kFallbackDimension = 1440;
constexpr uintptr_t kSmallestHandle = 32;
// The host window's answer: a word holding 4093, then 4096 bytes of path.
constexpr int32_t kAnswerSize = 4096;
constexpr uint32_t kAnswerPrefix = 4093;
constexpr uintptr_t kDirectoryParam = 4;
// A source descriptor copy: the descriptor's words, then the chain word
// that links the copies not yet released.
constexpr int32_t kChainWord = SX_SOURCE_WORDS;
constexpr int32_t kCopyWords = SX_SOURCE_WORDS + 1;

// Payload offsets behind the name, from tokens.h.
constexpr int32_t kLastWordRead = IMAGE_WORDS7 + 9 * 4;

struct ImageToken {
  const char *name;
  const uint8_t *payload;  // q: the byte after the name's terminator
  int32_t parsedSize;      // q + 77
};

// The token's name and payload, when the name ends within the name buffer
// and the payload words lie inside the token.
bool ParseImageToken(const uint8_t *token, ImageToken *image) {
  if (!token) return false;
  const int32_t size = sx_get_i32(token + 1);
  if (size <= IMAGE_NAME) return false;
  const auto *name = reinterpret_cast<const char *>(token + IMAGE_NAME);
  const int32_t room = size - IMAGE_NAME < kImagePathSize ? size - IMAGE_NAME : kImagePathSize;
  const size_t length = strnlen(name, static_cast<size_t>(room));
  if (length == static_cast<size_t>(room)) return false;
  const int32_t q = IMAGE_NAME + static_cast<int32_t>(length) + 1;
  if (q + kLastWordRead > size) return false;
  *image = {name, token + q, q + IMAGE_PARSED};
  return true;
}

sx_word Word(const uint8_t *payload, int32_t offset) { return sx_get_u32(payload + offset); }

bool IsRelativePath(const char *name) {
#ifdef _WIN32
  const bool drive =
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':';
  return !(drive || name[0] == '\\' || name[0] == '/');
#else
  return name[0] != '/';
#endif
}

// The file part of a name: what follows its last separator, or all of it.
const char *FilePart(const char *name) {
  const char *separator = std::strrchr(name, kPathSeparator);
  return separator ? separator + 1 : name;
}

// The host window's directory answer, or false when there is none or it is
// not terminated within its buffer.
bool AskHostWindow(ExportJob *job, char *answer) {
  auto window = reinterpret_cast<SxHostWindowFn>(Services(job)[SX_HOST_WINDOW]);
  if (!window) return false;
  uint8_t message[4 + kAnswerSize] = {};
  sx_put_u32(message, kAnswerPrefix);
  if (window(Services(job), SX_WINDOW_IMAGE_DIRECTORY, kDirectoryParam, message) == 0) return false;
  const char *text = reinterpret_cast<const char *>(message + 4);
  const size_t length = strnlen(text, kAnswerSize);
  if (length == static_cast<size_t>(kAnswerSize)) return false;
  std::memcpy(answer, text, length + 1);
  return true;
}

// The graphics module's dimensions for the target, or the fallback.
void AskGraphicsModule(ExportJob *job, const void *target, int32_t *width, int32_t *height) {
  sx_word *services = Services(job);
  void *module = nullptr;
  auto load = reinterpret_cast<SxLoadModuleFn>(services[SX_HOST_LOAD_MODULE]);
  if (!load || !load(services, kGraphicsModule, &module) ||
      reinterpret_cast<uintptr_t>(module) < kSmallestHandle) {
    *width = *height = kFallbackDimension;
    return;
  }
  auto entry = reinterpret_cast<SxGetModuleEntryFn>(services[SX_HOST_GET_MODULE_ENTRY]);
  auto imageSize =
      entry ? reinterpret_cast<SxImageSizeFn>(entry(services, module, SX_ORDINAL(SX_GRAPHICS_ORDINAL)))
            : nullptr;
  if (!imageSize || imageSize(services, reinterpret_cast<void *>(services[SX_HOST_LOAD_MODULE]), 0, target,
                              width, height) != 0) {
    *width = *height = kFallbackDimension;
  }
  if (auto unload = reinterpret_cast<SxUnloadModuleFn>(services[SX_HOST_UNLOAD_MODULE]))
    unload(services, module);
}

// A copy of the job's source descriptor naming the image, chained to the
// copies handed out; null when memory fails.
sx_word *SourceCopy(ExportJob *job, const char *name) {
  auto *copy = static_cast<sx_word *>(HostAlloc(job, kCopyWords * sizeof(sx_word)));
  if (!copy) return nullptr;
  std::memcpy(copy, job->sourceDescriptor, SX_SOURCE_WORDS * sizeof(sx_word));
  char *nameCopy = HostDupString(job, name);
  if (!nameCopy) {
    HostFree(job, copy);
    return nullptr;
  }
  copy[SX_SOURCE_NAME] = reinterpret_cast<sx_word>(nameCopy);
  copy[kChainWord] = reinterpret_cast<sx_word>(job->imageSourceCopies);
  job->imageSourceCopies = copy;
  return copy;
}

// Unchains target when it is a source descriptor copy handed out here.
bool TakeSourceCopy(ExportJob *job, const void *target) {
  for (sx_word **link = &job->imageSourceCopies; *link;
       link = reinterpret_cast<sx_word **>(&(*link)[kChainWord])) {
    if (*link == target) {
      *link = reinterpret_cast<sx_word *>((*link)[kChainWord]);
      return true;
    }
  }
  return false;
}

intptr_t Acquire(ExportJob *job, sx_word *request) {
  ImageToken image;
  if (!ParseImageToken(reinterpret_cast<const uint8_t *>(request[SX_IMAGE_TOKEN]), &image)) return 0;
  request[SX_IMAGE_WORD6] = Word(image.payload, IMAGE_WORD6);
  for (int32_t i = 0; i < 9; ++i) request[SX_IMAGE_WORDS7 + i] = Word(image.payload, IMAGE_WORDS7 + 4 * i);

  const uint32_t flags = sx_get_u32(image.payload + IMAGE_FLAGS);
  void *target = nullptr;
  sx_word temporary = 0;
  if (flags & IMAGE_IN_DOCUMENT) {
    target = SourceCopy(job, image.name);
    if (!target) return image.parsedSize;
  } else {
    char path[kImagePathSize];
    LocateImageFile(job, image.name, path);
    target = HostDupString(job, path);
    if (!target) return image.parsedSize;
    // A file found through the host's directory is the user's, never deleted.
    temporary = (flags & IMAGE_TEMPORARY) && std::strcmp(path, image.name) == 0 ? 1 : 0;
  }

  auto width = static_cast<int32_t>(sx_get_u32(image.payload + IMAGE_WIDTH));
  auto height = static_cast<int32_t>(sx_get_u32(image.payload + IMAGE_HEIGHT));
  if (width == 0 || height == 0) AskGraphicsModule(job, target, &width, &height);
  request[SX_IMAGE_TARGET] = reinterpret_cast<sx_word>(target);
  request[SX_IMAGE_WIDTH] = static_cast<uint32_t>(width);
  request[SX_IMAGE_HEIGHT] = static_cast<uint32_t>(height);
  request[SX_IMAGE_TEMPORARY] = temporary;
  return image.parsedSize;
}

void Release(ExportJob *job, sx_word *request) {
  void *target = reinterpret_cast<void *>(request[SX_IMAGE_TARGET]);
  if (!target) return;
  if (TakeSourceCopy(job, target)) {
    auto *copy = static_cast<sx_word *>(target);
    HostFree(job, reinterpret_cast<void *>(copy[SX_SOURCE_NAME]));
  } else if (request[SX_IMAGE_TEMPORARY] == 1) {
    RemoveFileForced(static_cast<const char *>(target));
  }
  HostFree(job, target);
  // A second release of the same record finds nothing to free.
  request[SX_IMAGE_TARGET] = 0;
}

}  // namespace

intptr_t HandleImageRequest(ExportJob *job, intptr_t n, sx_word *request) {
  if (!request) return 0;
  if (n == 0) return Acquire(job, request);
  Release(job, request);
  return 0;
}

void LocateImageFile(ExportJob *job, const char *name, char *path) {
  const size_t nameLength = strnlen(name, kImagePathSize - 1);
  std::memcpy(path, name, nameLength);
  path[nameLength] = '\0';
  // A relative name belongs to the document, never to the folder the host
  // runs in: only an absolute name is tried as it is.
  const bool relative = IsRelativePath(path);
  if (!relative && FileExists(path)) return;
  char answer[kAnswerSize];
  if (!AskHostWindow(job, answer)) return;
  char *separator = std::strrchr(answer, kPathSeparator);
  if (!separator) return;
  const size_t directory = static_cast<size_t>(separator - answer) + 1;
  // The relative name whole beside the document (pictures/a.png in the
  // document's pictures folder), when it is there.
  if (relative && directory + nameLength < static_cast<size_t>(kAnswerSize)) {
    char beside[kAnswerSize];
    std::memcpy(beside, answer, directory);
    std::memcpy(beside + directory, path, nameLength + 1);
    if (FileExists(beside)) {
      std::memcpy(path, beside, directory + nameLength + 1);
      return;
    }
  }
  // The answer's directory with the name's file part; a result that does
  // not fit the answer's buffer keeps the name.
  const char *file = FilePart(path);
  const size_t fileLength = std::strlen(file);
  if (directory + fileLength >= static_cast<size_t>(kAnswerSize)) return;
  std::memmove(path + directory, file, fileLength + 1);
  std::memcpy(path, answer, directory);
}

void ReleaseImageSourceCopies(ExportJob *job) {
  while (sx_word *copy = job->imageSourceCopies) {
    job->imageSourceCopies = reinterpret_cast<sx_word *>(copy[kChainWord]);
    HostFree(job, reinterpret_cast<void *>(copy[SX_SOURCE_NAME]));
    HostFree(job, copy);
  }
}

}  // namespace sectex
