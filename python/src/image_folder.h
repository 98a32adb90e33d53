// A private temporary folder for the images of an open document: sections
// rendered into memory refer to their images as "images/NAME" inside it,
// the same names and sizes as the files of a converted folder.
#ifndef SECTEX_PYTHON_IMAGE_FOLDER_H
#define SECTEX_PYTHON_IMAGE_FOLDER_H

#include <filesystem>
#include <string>

namespace sectex::python {

class ImageFolder {
 public:
  // Makes the folder in $TMPDIR (mode 0700); false with error set when it
  // cannot.
  bool Create(std::string &error);
  // Removes the folder and all in it.
  ~ImageFolder();
  ImageFolder() = default;
  ImageFolder(const ImageFolder &) = delete;
  ImageFolder &operator=(const ImageFolder &) = delete;

  const std::filesystem::path &root() const { return root_; }
  // Where the converters put the image files, and how sections refer to them.
  const std::string &imageDir() const { return imageDir_; }
  static constexpr const char *kPrefix = "images/";

 private:
  std::filesystem::path root_;
  std::string imageDir_;
};

}  // namespace sectex::python

#endif
