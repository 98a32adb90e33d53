// The hints for a wrong command line.
#ifndef SECTEX_HOST_CLI_CLI_OPTIONS_H
#define SECTEX_HOST_CLI_CLI_OPTIONS_H

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sectex::cli {

// Levenshtein distance: insertions, deletions and substitutions.
size_t EditDistance(std::string_view a, std::string_view b);
// The candidate nearest to word, when it is near enough to be a slip
// (a third of the word's length, at least 2); empty when none is.
std::string Nearest(std::string_view word, const std::vector<std::string> &candidates);

// What is wrong with the command word of args (the arguments after the
// program's name), as a message with a hint; empty when it is a command.
// globalsWithValue: the options before the command that take a value.
std::string CommandWordProblem(const std::vector<std::string> &args, const std::vector<std::string> &commands,
                               const std::vector<std::string> &globalsWithValue);
// The message for an argument that no option or input took: an unknown
// option, with the nearest of known, or an input too many.
std::string UnexpectedArgument(const std::string &argument, const std::vector<std::string> &known);

}  // namespace sectex::cli

#endif
