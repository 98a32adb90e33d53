#include "tests/support/fake_graphics.h"

namespace sectex::test {

struct GraphicsAccess {
  static int32_t ImageSize(sx_word *, void *loadModule, intptr_t, const void *target, int32_t *width,
                           int32_t *height) {
    auto *graphics = static_cast<FakeGraphics *>(FakeModuleContext());
    if (!graphics) return 1;
    graphics->loadModuleArguments.push_back(loadModule);
    graphics->targetAddresses.push_back(target);
    // A descriptor's first word is 3, so its first byte is 3 on a little-endian
    // machine; a path never starts with that byte. Reading one byte is safe for both.
    if (!target)
      graphics->targets.emplace_back("<null>");
    else if (static_cast<const uint8_t *>(target)[0] == 3)
      graphics->targets.emplace_back("<source>");
    else
      graphics->targets.emplace_back(static_cast<const char *>(target));
    if (graphics->result != 0) return graphics->result;
    *width = graphics->width;
    *height = graphics->height;
    return 0;
  }
};

extern "C" {
static int32_t CImageSize(sx_word *services, void *loadModule, intptr_t zero, const void *target,
                          int32_t *width, int32_t *height) {
  return GraphicsAccess::ImageSize(services, loadModule, zero, target, width, height);
}
}

FakeGraphics::~FakeGraphics() { ForgetFakeModuleContext(this); }

SxImageSizeFn FakeGraphics::entry() { return CImageSize; }

void FakeGraphics::Install(FakeHost &host, const std::string &name) {
  FakeModule &module = host.RegisterModule(name);
  module.ordinals[SX_GRAPHICS_ORDINAL] = reinterpret_cast<void *>(CImageSize);
  module.context = this;
}

}  // namespace sectex::test
