// The job settings of a Python call from the host's option table: the
// output kind, the options as keyword arguments (sectex.options.job_options
// gives them) and the module folder.
#ifndef SECTEX_PYTHON_SETTINGS_H
#define SECTEX_PYTHON_SETTINGS_H

#include <pybind11/pybind11.h>

#include <string>

#include "host/job_session.h"

namespace sectex::python {

// Throws py::value_error for a value that the command would refuse, and
// py::type_error for a keyword that names no option.
host::JobSettings MakeSettings(const std::string &kind, const pybind11::dict &options,
                               const std::string &moduleDir);

// The table's rows as dicts: keyword, flag, kind ("flag", "value", "list"),
// value_name, help, default (None for none).
pybind11::list OptionTable();

}  // namespace sectex::python

#endif
