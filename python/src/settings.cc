#include "settings.h"

#include <pybind11/stl.h>

#include <climits>

#include "host/charsets.h"
#include "host/cli/cli_options.h"
#include "host/output_kind.h"

namespace sectex::python {
namespace py = pybind11;

namespace {

bool Flag(const py::dict &options, const char *name) {
  return options.contains(name) && py::cast<bool>(options[name]);
}

std::optional<std::string> Value(const py::dict &options, const char *name) {
  if (!options.contains(name) || options[name].is_none()) return std::nullopt;
  return py::cast<std::string>(options[name]);
}

std::vector<std::string> Strings(const py::dict &options, const char *name) {
  if (!options.contains(name)) return {};
  return py::cast<std::vector<std::string>>(options[name]);
}

uint64_t Size(const std::string &text, const char *option, uint64_t least, uint64_t most) {
  auto size = cli::ParseSize(text);
  if (!size || *size < least || *size > most) {
    throw py::value_error(std::string(option) + ": expected a size such as 512K or 64M, got \"" + text +
                          "\"");
  }
  return *size;
}

}  // namespace

// The same reading of the options as the command's.
host::JobSettings MakeSettings(const std::string &kind, const py::dict &options,
                               const std::string &moduleDir) {
  host::JobSettings settings;
  auto outputKind = host::OutputKindByName(kind);
  if (!outputKind) throw py::value_error("kind must be html, text or xml, not \"" + kind + "\"");
  settings.kind = *outputKind;
  settings.moduleDirectory = moduleDir;

  host::ModuleOptions &module = settings.module;
  std::string error;
  for (const std::string &text : Strings(options, "heading_style")) {
    host::HeadingStyleRule rule;
    if (!cli::ParseHeadingStyle(text, rule, error)) throw py::value_error("heading_style: " + error);
    module.headingStyles.push_back(rule);
  }
  for (const std::string &text : Strings(options, "detect")) {
    int level = 0;
    HeadingDescriptor descriptor{};
    if (!cli::ParseDescriptor(text, level, descriptor, error)) throw py::value_error("detect: " + error);
    module.descriptors[level - 1] = descriptor;
  }
  module.defaultHeadings = !Flag(options, "no_default_headings");
  module.headingsInRegions = Flag(options, "headings_in_regions");
  module.keepDetecting = Flag(options, "keep_detecting");
  module.autoLinks = !Flag(options, "no_autolink");
  module.fixedDate = Flag(options, "fixed_date");
  module.skipOutline = Flag(options, "skip_outline");
  if (auto text = Value(options, "memory_limit")) {
    module.pageMemoryLimit = static_cast<int32_t>(Size(*text, "memory_limit", 0, INT32_MAX));
  }
  if (auto text = Value(options, "charset")) {
    auto charset = host::CharsetByName(*text);
    if (!charset) throw py::value_error("charset: unknown charset \"" + *text + "\"");
    module.targetCharset = *charset;
  }
  if (auto text = Value(options, "max_memory"))
    settings.memoryLimit = Size(*text, "max_memory", 1, UINT64_MAX);
  return settings;
}

}  // namespace sectex::python
