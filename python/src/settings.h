// The job settings of a Python call: the output kind, the module's options
// (as sectex.options.job_options gives them) and the module folder.
#ifndef SECTEX_PYTHON_SETTINGS_H
#define SECTEX_PYTHON_SETTINGS_H

#include <pybind11/pybind11.h>

#include <string>

#include "host/job_session.h"

namespace sectex::python {

// Throws py::value_error for a value that the command would refuse.
host::JobSettings MakeSettings(const std::string &kind, const pybind11::dict &options,
                               const std::string &moduleDir);

}  // namespace sectex::python

#endif
