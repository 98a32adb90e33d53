// The values of the job's options as text: sizes, heading-style rules and
// heading descriptors, shared by every front end through the option table.
#ifndef SECTEX_HOST_OPTION_PARSERS_H
#define SECTEX_HOST_OPTION_PARSERS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/module_options.h"

namespace sectex::host {

// "4096", "512K", "64M", "1G" (powers of 1024).
std::optional<uint64_t> ParseSize(std::string_view text);

// NAME=LEVEL (1 to 6) or NAME=none.
bool ParseHeadingStyle(std::string_view text, HeadingStyleRule &rule, std::string &error);

// LEVEL:key=value,... with the keys min-chars, max-chars, min-size,
// max-size, style1, style2 (numbers) and bold, italic, underline,
// paragraph-flag, no-special-chars (flags, =0 to clear); LEVEL:none turns
// the level off.
bool ParseDescriptor(std::string_view text, int &level, HeadingDescriptor &descriptor, std::string &error);

}  // namespace sectex::host

#endif
