// The job's options, defined once: every row names an option, its kind,
// help and default, and fills its settings field from a value given as
// text. The command's flags (--NAME) and the binding's keyword arguments
// (NAME with '_' for '-') are both made from this table, so an option is
// added by adding its row.
#ifndef SECTEX_HOST_JOB_OPTIONS_H
#define SECTEX_HOST_JOB_OPTIONS_H

#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/job_session.h"

namespace sectex::host {

enum class OptionKind {
  kFlag,   // given or not; the command's --NAME, the binding's NAME=True
  kValue,  // one value; given again, the last one holds
  kList    // repeatable; every value applies, in order
};

struct JobOption {
  // Fills the option's settings field from one value (a flag's is "true");
  // false with error, which names no option, for a value it refuses.
  using Apply = std::function<bool(std::string_view value, JobSettings &settings, std::string &error)>;

  std::string name;  // the command's flag without "--"
  OptionKind kind;
  std::string valueName;  // in help: SIZE, NAME=LEVEL; empty for flags
  std::string help;
  std::string defaultValue;  // as a user writes it; empty for none
  Apply apply;

  // The binding's keyword: the name with '_' for '-' ("from_" for "from").
  std::string Keyword() const;
};

// Every option, in the order the command's help lists them.
const std::vector<JobOption> &JobOptions();
// The row of a flag name or a keyword; null when there is none.
const JobOption *FindJobOption(std::string_view name);

// Helpers that rows are made of. A field is a member of ModuleOptions or of
// JobSettings.
namespace option_fields {

template <typename T>
T &FieldOf(JobSettings &settings, T ModuleOptions::*field) {
  return settings.module.*field;
}
template <typename T>
T &FieldOf(JobSettings &settings, T JobSettings::*field) {
  return settings.*field;
}

// A flag that sets the field to value.
template <typename Field>
JobOption::Apply SetTo(Field field, bool value) {
  return [field, value](std::string_view, JobSettings &settings, std::string &) {
    FieldOf(settings, field) = value;
    return true;
  };
}

// One of several words, each standing for a value of the field.
template <typename T, typename Owner>
JobOption::Apply Choice(T Owner::*field,
                        std::vector<std::pair<std::string, std::type_identity_t<T>>> choices) {
  return [field, choices](std::string_view text, JobSettings &settings, std::string &error) {
    std::string names;
    for (const auto &[name, value] : choices) {
      if (name == text) {
        FieldOf(settings, field) = value;
        return true;
      }
      names += (names.empty() ? "" : ", ") + name;
    }
    error = "expected one of " + names + ", got \"" + std::string(text) + "\"";
    return false;
  };
}

// A size (4096, 512K, 64M, 1G) from least to most bytes.
JobOption::Apply SizeInto(int32_t ModuleOptions::*field, uint64_t least, uint64_t most);
JobOption::Apply SizeInto(uint64_t JobSettings::*field, uint64_t least, uint64_t most);

}  // namespace option_fields

}  // namespace sectex::host

#endif
