// The reader's failures inside C++: a ReaderError carries the SX_RERR_* code
// that the reader's entries hand back to the module.
#ifndef SECTEX_READER_KIT_READER_ERROR_H
#define SECTEX_READER_KIT_READER_ERROR_H

#include <cstdint>
#include <exception>

#include "sectex/reader.h"

namespace kit {

class ReaderError : public std::exception {
 public:
  explicit ReaderError(int32_t code) : code_(code) {}
  int32_t code() const { return code_; }
  const char *what() const noexcept override { return "document cannot be read"; }

 private:
  int32_t code_;
};

}  // namespace kit

#endif
