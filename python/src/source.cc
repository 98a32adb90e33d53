/*
 * Turns the Python object passed as a document into one host input, chosen by its type. For a
 * buffer object the view is taken in the constructor and given back in the destructor, because the
 * input reads the caller's memory through it.
 */
#include "source.h"

namespace sectex::python {
namespace py = pybind11;

Source::Source(const py::object &source, const std::string &name) {
  if (py::isinstance<py::str>(source)) {
    input_.emplace(py::cast<std::string>(source));
  } else if (py::isinstance<py::int_>(source)) {
    input_.emplace(host::InputSource::Descriptor(py::cast<int>(source), name));
  } else if (PyObject_CheckBuffer(source.ptr())) {
    // Contiguous bytes, held: a bytearray cannot be resized meanwhile.
    if (PyObject_GetBuffer(source.ptr(), &buffer_, PyBUF_C_CONTIGUOUS) != 0) throw py::error_already_set();
    // Set only after the view was acquired, since the destructor releases on this flag.
    held_ = true;
    input_.emplace(host::InputSource::Memory(buffer_.buf, static_cast<size_t>(buffer_.len)));
  } else {
    throw py::type_error("a document is a path, bytes, a bytearray, a memoryview or a binary file, not " +
                         py::cast<std::string>(py::str(py::type::handle_of(source).attr("__name__"))));
  }
}

Source::~Source() {
  if (held_) PyBuffer_Release(&buffer_);
}

}  // namespace sectex::python
