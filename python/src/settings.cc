/*
 * Turns Python keyword options into host::JobSettings and lists the host's option table for
 * Python. MakeSettings settles the kind, refuses unknown keywords, and only then applies values,
 * in the order of the table and not of the dict. A bad kind or value raises ValueError, an unknown
 * keyword TypeError.
 */
#include "settings.h"

#include <pybind11/stl.h>

#include "host/job_options.h"
#include "host/output_kind.h"

namespace sectex::python {
namespace py = pybind11;

namespace {

// The values that a keyword gives its row: a flag's "true" when it is set,
// a value's text, each item of a list.
std::vector<std::string> ValuesOf(const host::JobOption &option, const py::handle &given) {
  switch (option.kind) {
    case host::OptionKind::kFlag:
      // False yields no values, so the option is not applied at all.
      if (py::cast<bool>(given)) return {"true"};
      return {};
    case host::OptionKind::kValue:
      return {py::cast<std::string>(py::str(given))};
    case host::OptionKind::kList:
      // A lone str counts as a list of one item; the vector cast below does not accept a str.
      if (py::isinstance<py::str>(given)) return {py::cast<std::string>(given)};
      return py::cast<std::vector<std::string>>(given);
  }
  return {};
}

}  // namespace

host::JobSettings MakeSettings(const std::string &kind, const py::dict &options,
                               const std::string &moduleDir) {
  host::JobSettings settings;
  auto outputKind = host::OutputKindByName(kind);
  if (!outputKind) throw py::value_error("kind must be html, text or xml, not \"" + kind + "\"");
  settings.kind = *outputKind;
  settings.moduleDirectory = moduleDir;

  for (const auto &[key, given] : options) {
    const std::string keyword = py::cast<std::string>(key);
    // A hyphen is refused even if FindJobOption knows the name: the loop below looks options up by
    // Keyword() and would silently pass over another spelling.
    if (!host::FindJobOption(keyword) || keyword.find('-') != std::string::npos)
      throw py::type_error("unknown option '" + keyword + "'");
  }
  std::string error;
  for (const host::JobOption &option : host::JobOptions()) {
    const std::string keyword = option.Keyword();
    // None counts as not given and leaves the setting as it is.
    if (!options.contains(keyword) || options[keyword.c_str()].is_none()) continue;
    for (const std::string &value : ValuesOf(option, options[keyword.c_str()])) {
      if (!option.apply(value, settings, error)) throw py::value_error(keyword + ": " + error);
    }
  }
  return settings;
}

py::list OptionTable() {
  py::list rows;
  for (const host::JobOption &option : host::JobOptions()) {
    // Indexed by the number of OptionKind, so the names must stay in the order of that enum.
    static constexpr const char *kKinds[] = {"flag", "value", "list"};
    rows.append(py::dict(py::arg("keyword") = option.Keyword(), py::arg("flag") = "--" + option.name,
                         py::arg("kind") = kKinds[static_cast<int>(option.kind)],
                         py::arg("value_name") = option.valueName, py::arg("help") = option.help,
                         py::arg("default") = option.defaultValue.empty()
                                                  ? py::object(py::none())
                                                  : py::object(py::str(option.defaultValue))));
  }
  return rows;
}

}  // namespace sectex::python
