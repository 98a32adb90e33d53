// The command line's inputs and the hints for a wrong one.
#ifndef SECTEX_HOST_CLI_CLI_OPTIONS_H
#define SECTEX_HOST_CLI_CLI_OPTIONS_H

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sectex::cli {

// Files as given; a folder stands for its documents (.docx, .docm, .dotx),
// in name order.
std::vector<std::filesystem::path> ExpandInputs(const std::vector<std::string> &inputs);

// Levenshtein distance: insertions, deletions and substitutions.
size_t EditDistance(std::string_view a, std::string_view b);
// The candidate nearest to word, when it is near enough to be a slip
// (a third of the word's length, at least 2); empty when none is.
std::string Nearest(std::string_view word, const std::vector<std::string> &candidates);

}  // namespace sectex::cli

#endif
