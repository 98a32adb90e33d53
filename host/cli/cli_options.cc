/*
 * Finds what is wrong with a command line and words the hint for it. CommandWordProblem judges the
 * first word that is not an option, and UnexpectedArgument words the message for a leftover
 * argument. Both ask Nearest for a likely slip, which ranks the candidates by EditDistance.
 */
#include "host/cli/cli_options.h"

#include <algorithm>

#include "host/reader_lookup.h"
#include "sectex/export.h"

namespace sectex::cli {
namespace {

bool IsDocument(const std::filesystem::path &path) {
  return host::FormatByExtension(path) != SX_FORMAT_UNKNOWN;
}

}  // namespace

size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the distance table is enough: before step i, row[j] is the distance from the first
  // i - 1 characters of a to the first j of b.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The old row[j] is the upper-left neighbour of the next column; it was saved because row[j]
      // is already overwritten.
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string Nearest(std::string_view word, const std::vector<std::string> &candidates) {
  const size_t limit = std::max<size_t>(2, word.size() / 3);
  std::string nearest;
  // Starts one above the limit, so a candidate must be within it to win, and the first of equals
  // stays. For "tco" the limit is 2, and "toc" at distance 2 is taken.
  size_t best = limit + 1;
  for (const std::string &candidate : candidates) {
    const size_t distance = EditDistance(word, candidate);
    if (distance < best) best = distance, nearest = candidate;
  }
  return nearest;
}

std::string CommandWordProblem(const std::vector<std::string> &args, const std::vector<std::string> &commands,
                               const std::vector<std::string> &globalsWithValue) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (std::find(globalsWithValue.begin(), globalsWithValue.end(), arg) != globalsWithValue.end()) {
      // Steps over the option's value, which would otherwise be judged as the command. The form
      // --name=value is one argument and passes as an option.
      ++i;
      continue;
    }
    if (arg == "-" || arg.empty() || arg[0] != '-') {
      // Commands are looked up before files, so a file named like a command does not hide it.
      if (std::find(commands.begin(), commands.end(), arg) != commands.end()) return {};
      std::error_code error;
      if (std::filesystem::exists(arg, error) || IsDocument(arg)) {
        return "\"" + arg + "\" is not a command; to convert it: sectex convert " + arg + " -o DIR";
      }
      std::string message = "unknown command \"" + arg + "\"";
      const std::string nearest = Nearest(arg, commands);
      if (!nearest.empty()) return message + "; did you mean \"" + nearest + "\"?";
      message += "; the commands are ";
      for (size_t c = 0; c < commands.size(); ++c) message += (c ? ", " : "") + commands[c];
      return message;
    }
  }
  // No command word at all, as with a lone --help, is left to the option parser.
  return {};
}

std::string UnexpectedArgument(const std::string &argument, const std::vector<std::string> &known) {
  if (argument.size() < 2 || argument[0] != '-') return "unexpected argument \"" + argument + "\"";
  // The value is cut off before comparing: "--tpye=html" is looked up as "--tpye", two edits from
  // "--type".
  const std::string name = argument.substr(0, argument.find('='));
  std::string message = "unknown option " + name;
  const std::string nearest = Nearest(name, known);
  if (!nearest.empty()) message += "; did you mean " + nearest + "?";
  return message;
}

}  // namespace sectex::cli
