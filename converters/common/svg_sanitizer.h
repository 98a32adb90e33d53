// SVG images are documents that a browser runs: copied as they are, their
// scripts would run from the output folder. The sanitiser re-writes an SVG
// with expat and leaves out what can run code or fetch anything: script and
// foreignObject elements, on* event attributes, animations that set an href
// or an event attribute, references that leave the file (href other than
// "#..." or a raster data:image/ address, url(...) other than "#...",
// @import), processing instructions, comments and the document type.
#ifndef SECTEX_CONVERTERS_COMMON_SVG_SANITIZER_H
#define SECTEX_CONVERTERS_COMMON_SVG_SANITIZER_H

#include <functional>
#include <memory>
#include <string_view>

namespace sectex::conv {

class SvgSanitizer {
 public:
  // sink receives the sanitised bytes and answers false to stop.
  explicit SvgSanitizer(std::function<bool(std::string_view)> sink);
  ~SvgSanitizer();
  SvgSanitizer(const SvgSanitizer &) = delete;
  SvgSanitizer &operator=(const SvgSanitizer &) = delete;

  // Feeds the next bytes of the SVG; last marks the end. False when the SVG
  // is not well-formed, has an internal DTD subset or the sink stopped:
  // the image is then left out.
  bool Feed(const char *bytes, size_t count, bool last);

  struct State;  // what expat's callbacks work on

 private:
  std::unique_ptr<State> state_;
};

}  // namespace sectex::conv

#endif
