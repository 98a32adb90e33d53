/*
 * Makes a uniquely named temporary folder with mkdtemp and removes it with all its contents when
 * the object is destroyed.
 */
#include "image_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>

namespace sectex::python {

bool ImageFolder::Create(std::string &error) {
  std::error_code code;
  std::filesystem::path base = std::filesystem::temp_directory_path(code);
  if (code) base = "/tmp";
  std::string pattern = (base / "sectex-images-XXXXXX").string();
  // mkdtemp writes the final name over the X characters in place, so pattern has to be a writable
  // string.
  if (!mkdtemp(pattern.data())) {
    error = "cannot make a folder for the images in " + base.string() + ": " + std::strerror(errno);
    return false;
  }
  root_ = pattern;
  imageDir_ = (root_ / "images").string();
  return true;
}

ImageFolder::~ImageFolder() {
  if (root_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

}  // namespace sectex::python
