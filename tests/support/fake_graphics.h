// A graphics module for tests: its ordinal-3 entry answers configured image
// dimensions and records what it was asked about.
#ifndef SECTEX_TESTS_SUPPORT_FAKE_GRAPHICS_H
#define SECTEX_TESTS_SUPPORT_FAKE_GRAPHICS_H

#include <cstdint>
#include <string>
#include <vector>

#include "sectex/graphics.h"
#include "tests/support/fake_host.h"

namespace sectex::test {

class FakeGraphics {
 public:
  FakeGraphics() = default;
  ~FakeGraphics();
  FakeGraphics(const FakeGraphics &) = delete;
  FakeGraphics &operator=(const FakeGraphics &) = delete;

  // Registers this module under name with its ordinal-3 entry.
  void Install(FakeHost &host, const std::string &name = "pictbridge.dll");
  static SxImageSizeFn entry();

  // The answer: 0 with these dimensions in twips, or another value (no dimensions stored).
  int32_t result = 0;
  int32_t width = 1440;
  int32_t height = 720;

  // What each call was given: a path, or "<source>" for a SourceDescriptor copy (first word 3).
  std::vector<std::string> targets;
  std::vector<const void *> targetAddresses;
  std::vector<void *> loadModuleArguments;
};

}  // namespace sectex::test

#endif
