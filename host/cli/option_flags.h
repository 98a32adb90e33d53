// The rows of the job's option table as CLI11 flags of a sub-command, and
// the settings from what the command line gave them.
#ifndef SECTEX_HOST_CLI_OPTION_FLAGS_H
#define SECTEX_HOST_CLI_OPTION_FLAGS_H

#include <CLI/CLI.hpp>
#include <map>
#include <string>
#include <vector>

#include "host/job_options.h"

namespace sectex::cli {

class OptionFlags {
 public:
  // Adds a flag for every row; several commands may share one OptionFlags.
  void AddTo(CLI::App *command);
  // Applies the given values in table order; false with error (naming the
  // flag) for a value that a row refuses.
  bool Apply(host::JobSettings &settings, std::string &error) const;

 private:
  std::map<std::string, std::vector<std::string>> values_;  // by option name
  std::map<std::string, bool> flags_;
};

}  // namespace sectex::cli

#endif
