// The spool file has no name while its job runs (it is opened as a
// temporary file); tests reach it through its descriptor.
#ifndef SECTEX_TESTS_MODULE_SPOOL_PATH_H
#define SECTEX_TESTS_MODULE_SPOOL_PATH_H

#include <string>

#include "module/interface/export_job.h"

namespace sectex::test {

inline std::string SpoolPath(const ExportJob *job) {
  return "/proc/self/fd/" + std::to_string(static_cast<long long>(job->spoolFile));
}

}  // namespace sectex::test

#endif
