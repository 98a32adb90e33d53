// Where a Python call's document comes from: a path, a buffer (bytes,
// bytearray, memoryview) held for as long as the source lives, or an open
// descriptor of a binary file.
#ifndef SECTEX_PYTHON_SOURCE_H
#define SECTEX_PYTHON_SOURCE_H

#include <pybind11/pybind11.h>

#include <optional>
#include <string>

#include "host/input_source.h"

namespace sectex::python {

class Source {
 public:
  // source: a str (a path), an int (a descriptor, which name names in
  // messages) or an object with the buffer protocol. Needs the GIL; throws
  // py::type_error for anything else.
  Source(const pybind11::object &source, const std::string &name);
  // Releases the buffer; needs the GIL, and the jobs reading it have ended.
  ~Source();
  Source(const Source &) = delete;
  Source &operator=(const Source &) = delete;

  const host::InputSource &input() const { return *input_; }
  // How messages name the document: its path, "<memory>", the file's name.
  std::string name() const { return input_->DisplayName(); }

 private:
  Py_buffer buffer_{};
  bool held_ = false;
  std::optional<host::InputSource> input_;
};

}  // namespace sectex::python

#endif
