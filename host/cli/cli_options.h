// Parsing the CLI's option values into the host's settings.
#ifndef SECTEX_HOST_CLI_CLI_OPTIONS_H
#define SECTEX_HOST_CLI_CLI_OPTIONS_H

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/module_options.h"

namespace sectex::cli {

// "4096", "512K", "64M", "1G" (powers of 1024).
std::optional<uint64_t> ParseSize(std::string_view text);

// NAME=LEVEL (1 to 6) or NAME=none.
bool ParseHeadingStyle(std::string_view text, host::HeadingStyleRule &rule, std::string &error);

// LEVEL:key=value,... with the keys min-chars, max-chars, min-size,
// max-size, style1, style2 (numbers) and bold, italic, underline,
// paragraph-flag, no-special-chars (flags, =0 to clear); LEVEL:none turns
// the level off.
bool ParseDescriptor(std::string_view text, int &level, HeadingDescriptor &descriptor, std::string &error);

// Files as given; a folder stands for its documents (.docx, .docm, .dotx),
// in name order.
std::vector<std::filesystem::path> ExpandInputs(const std::vector<std::string> &inputs);

}  // namespace sectex::cli

#endif
