// Where a job's rendered text goes: an output stream object for the module
// (word 2 writes) that also takes the host's own text around it.
#ifndef SECTEX_HOST_OUTPUT_SINK_H
#define SECTEX_HOST_OUTPUT_SINK_H

#include <cstddef>
#include <string>

#include "sectex/converter.h"

namespace sectex::host {

class OutputSink {
 public:
  virtual ~OutputSink() = default;

  // The stream object that the module writes through.
  virtual sx_word *object() = 0;
  virtual void Write(const void *bytes, size_t count) = 0;
  void Write(const std::string &text) { Write(text.data(), text.size()); }
  // The first failure as an errno value, 0 while every write succeeded.
  virtual int error() const = 0;
  bool failed() const { return error() != 0; }
};

}  // namespace sectex::host

#endif
