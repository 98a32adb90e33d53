/*
 * Connects the job's option table to CLI11 in both directions. AddTo binds each row to a slot,
 * keyed by option name, in one of two maps; CLI11 fills those slots while parsing, and Apply turns
 * them into job settings. Apply therefore belongs after the parse, and the OptionFlags object must
 * outlive it.
 */
#include "host/cli/option_flags.h"

namespace sectex::cli {
namespace {

// The rows that also have a one-letter flag.
std::string ShortFlag(const std::string &name) { return name == "from" ? "-f," : ""; }

}  // namespace

void OptionFlags::AddTo(CLI::App *command) {
  for (const host::JobOption &option : host::JobOptions()) {
    std::string help = option.help;
    if (!option.defaultValue.empty()) help += " (default " + option.defaultValue + ")";
    const std::string flag = ShortFlag(option.name) + "--" + option.name;
    switch (option.kind) {
      case host::OptionKind::kFlag:
        // Map entries keep their address as further rows are added, so the bound reference stays
        // good. Commands that share this object share the slot too.
        command->add_flag(flag, flags_[option.name], help);
        break;
      case host::OptionKind::kValue:
      case host::OptionKind::kList:
        // One value per occurrence, so that a flag never swallows the
        // documents after it.
        command->add_option(flag, values_[option.name], help)
            ->type_name(option.valueName)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        break;
    }
  }
}

bool OptionFlags::Apply(host::JobSettings &settings, std::string &error) const {
  for (const host::JobOption &option : host::JobOptions()) {
    std::vector<std::string> given;
    if (option.kind == host::OptionKind::kFlag) {
      if (auto found = flags_.find(option.name); found != flags_.end() && found->second) given = {"true"};
    } else if (auto found = values_.find(option.name); found != values_.end() && !found->second.empty()) {
      given = found->second;
      // A single-value row takes its last occurrence: "a" then "b" leaves only "b", while a list
      // row keeps both.
      if (option.kind == host::OptionKind::kValue) given = {given.back()};
    }
    for (const std::string &value : given) {
      if (!option.apply(value, settings, error)) {
        // Rows applied before the refused one stay in settings.
        error = "--" + option.name + ": " + error;
        return false;
      }
    }
  }
  return true;
}

}  // namespace sectex::cli
