/*
 * Recognises an image by its leading bytes and works out its size in twips without decoding any
 * pixels. DetectFormat picks the format and ProbeImageSize passes the same bytes to that format's
 * parser, with both looking at no more than kProbeLimit bytes. The parsers read through a
 * bounds-aware view and end in FromPixels, which turns pixels and resolution into twips and
 * applies the default resolution. A header that is cut off, malformed or without usable dimensions
 * gives an empty result, even when the format itself was recognised.
 */
#include "graphics/image_probe.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace sectex::graphics {
namespace {

// At this default one pixel is 1440 / 96 = 15 twips, the factor that the SVG code uses directly.
constexpr double kDefaultDpi = 96.0;
constexpr double kTwipsPerInch = 1440.0;

// A view that does not own its bytes. Only Has and Match check bounds; the numeric reads do not,
// so each needs an earlier check that covers its offset.
class Bytes {
 public:
  Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  // Compares against the remaining size instead of adding offset and count, since that sum could
  // wrap for large offsets taken from a file.
  bool Has(size_t offset, size_t count) const { return offset <= size_ && count <= size_ - offset; }
  bool Match(size_t offset, std::string_view text) const {
    return Has(offset, text.size()) && memcmp(data_ + offset, text.data(), text.size()) == 0;
  }
  uint8_t U8(size_t o) const { return data_[o]; }
  uint32_t Be16(size_t o) const { return (data_[o] << 8) | data_[o + 1]; }
  uint32_t Le16(size_t o) const { return data_[o] | (data_[o + 1] << 8); }
  uint32_t Be32(size_t o) const { return (Be16(o) << 16) | Be16(o + 2); }
  uint32_t Le32(size_t o) const { return Le16(o) | (Le16(o + 2) << 16); }
  std::string_view Text() const { return {reinterpret_cast<const char *>(data_), size_}; }

 private:
  const uint8_t *data_;
  size_t size_;
};

// The negated comparisons also turn away NaN, which an SVG viewBox can produce. For example, 300
// pixels at 300 dpi give 1440 twips, and at the default 4500.
std::optional<ImageSize> FromPixels(double width, double height, double dpiX, double dpiY) {
  if (!(width > 0) || !(height > 0)) return std::nullopt;
  // Parsers pass 0 for an unstated resolution, so it lands here along with implausible values.
  // Each axis falls back on its own.
  if (!(dpiX > 1) || dpiX > 100000) dpiX = kDefaultDpi;
  if (!(dpiY > 1) || dpiY > 100000) dpiY = kDefaultDpi;
  double w = std::round(width * kTwipsPerInch / dpiX), h = std::round(height * kTwipsPerInch / dpiY);
  // Must come before the casts: converting a double outside the range of int32_t is undefined.
  if (w > INT32_MAX || h > INT32_MAX) return std::nullopt;
  // A tiny image at a high resolution may round to 0, so the result is held at 1 twip or more.
  return ImageSize{std::max<int32_t>(1, static_cast<int32_t>(w)),
                   std::max<int32_t>(1, static_cast<int32_t>(h))};
}

std::optional<ImageSize> Png(const Bytes &b) {
  if (!b.Has(0, 24) || !b.Match(12, "IHDR")) return std::nullopt;
  double dpiX = 0, dpiY = 0;
  // pHYs comes before the image data; chunks are length, type, data, CRC.
  for (size_t at = 8; b.Has(at, 8);) {
    uint32_t length = b.Be32(at);
    if (b.Match(at + 4, "IDAT") || b.Match(at + 4, "IEND")) break;
    // Unit 1 means pixels per metre, and 0.0254 metres make an inch: 2835 becomes about 72 dpi.
    // Any other unit states only an aspect ratio and is passed over.
    if (b.Match(at + 4, "pHYs") && length >= 9 && b.Has(at + 8, 9) && b.U8(at + 16) == 1) {
      dpiX = b.Be32(at + 8) * 0.0254;
      dpiY = b.Be32(at + 12) * 0.0254;
      break;
    }
    // A chunk longer than the whole view cannot be followed by another one within it; stopping
    // also keeps the addition below small.
    if (length > b.size()) break;
    // The 12 bytes are the length, type and CRC fields, which the stated length leaves out.
    at += 12 + static_cast<size_t>(length);
  }
  return FromPixels(b.Be32(16), b.Be32(20), dpiX, dpiY);
}

std::optional<ImageSize> Jpeg(const Bytes &b) {
  double dpiX = 0, dpiY = 0;
  // Starts behind the two-byte start-of-image marker and goes from segment to segment until a
  // frame header turns up.
  for (size_t at = 2; b.Has(at, 4);) {
    if (b.U8(at) != 0xFF) return std::nullopt;
    uint8_t marker = b.U8(at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // These markers stand alone, with no length field behind them.
    if (marker == 0xD8 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
      at += 2;
      continue;
    }
    size_t length = b.Be16(at + 2);
    // The length counts its own two bytes, so less than 2 is malformed. The step at the loop's end
    // adds only the two marker bytes.
    if (length < 2) return std::nullopt;
    if (marker == 0xE0 && b.Match(at + 4, std::string_view("JFIF\0", 5)) && b.Has(at + 4, 12)) {
      uint8_t units = b.U8(at + 11);
      double x = b.Be16(at + 12), y = b.Be16(at + 14);
      // Units 1 are dots per inch and units 2 dots per centimetre. With units 0 the numbers are
      // only a ratio, so the resolution stays 0 and the default applies.
      if (units == 1) dpiX = x, dpiY = y;
      if (units == 2) dpiX = x * 2.54, dpiY = y * 2.54;
    }
    // Frame headers lie in C0 to CF, but C4 (Huffman tables), C8 (reserved) and CC (arithmetic
    // coding) share that range without carrying dimensions.
    bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (!b.Has(at + 4, 5)) return std::nullopt;
      // Height is stored before width, after one byte of sample precision.
      return FromPixels(b.Be16(at + 7), b.Be16(at + 5), dpiX, dpiY);
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageSize> Gif(const Bytes &b) {
  if (!b.Has(0, 10)) return std::nullopt;
  return FromPixels(b.Le16(6), b.Le16(8), 0, 0);
}

std::optional<ImageSize> Bmp(const Bytes &b) {
  if (!b.Has(0, 26)) return std::nullopt;
  uint32_t header = b.Le32(14);
  // The old 12-byte header has 16-bit dimensions and no resolution.
  if (header == 12) return FromPixels(b.Le16(18), b.Le16(20), 0, 0);
  if (header < 40 || !b.Has(0, 46)) return std::nullopt;
  double width = static_cast<int32_t>(b.Le32(18));
  // A negative height marks rows stored from the top down. Widening to double before taking the
  // absolute value avoids the overflow that INT32_MIN would cause.
  double height = std::fabs(static_cast<double>(static_cast<int32_t>(b.Le32(22))));
  double ppmX = static_cast<int32_t>(b.Le32(38)), ppmY = static_cast<int32_t>(b.Le32(42));
  return FromPixels(width, height, ppmX * 0.0254, ppmY * 0.0254);
}

std::optional<ImageSize> Webp(const Bytes &b) {
  // Lossy data: the start code confirms a key frame, and the mask drops the two scaling bits above
  // each 14-bit dimension.
  if (b.Match(12, "VP8 ") && b.Has(0, 30) && b.U8(23) == 0x9D && b.U8(24) == 0x01 && b.U8(25) == 0x2A)
    return FromPixels(b.Le16(26) & 0x3FFF, b.Le16(28) & 0x3FFF, 0, 0);
  if (b.Match(12, "VP8L") && b.Has(0, 25) && b.U8(20) == 0x2F) {
    // Lossless data packs both dimensions, each less one, into 14 bits apiece: stored 639 means
    // 640 pixels.
    uint32_t bits = b.Le32(21);
    return FromPixels((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, 0, 0);
  }
  if (b.Match(12, "VP8X") && b.Has(0, 30)) {
    // The extended form stores 24-bit canvas dimensions, again less one.
    uint32_t width = b.Le16(24) | (b.U8(26) << 16), height = b.Le16(27) | (b.U8(29) << 16);
    return FromPixels(width + 1.0, height + 1.0, 0, 0);
  }
  return std::nullopt;
}

std::optional<ImageSize> Tiff(const Bytes &b) {
  bool little = b.Match(0, "II");
  auto u16 = [&](size_t o) { return little ? b.Le16(o) : b.Be16(o); };
  auto u32 = [&](size_t o) { return little ? b.Le32(o) : b.Be32(o); };
  auto rational = [&](size_t o) -> double {
    // The fraction lies elsewhere in the file, possibly past the probed bytes; 0 then leads to the
    // default resolution.
    if (!b.Has(o, 8)) return 0;
    uint32_t denominator = u32(o + 4);
    return denominator ? static_cast<double>(u32(o)) / denominator : 0;
  };
  if (!b.Has(0, 8)) return std::nullopt;
  size_t ifd = u32(4);
  if (!b.Has(ifd, 2)) return std::nullopt;
  size_t count = u16(ifd);
  double width = 0, height = 0, resX = 0, resY = 0;
  // Inches are the format's default when the unit tag is absent.
  uint32_t unit = 2;
  for (size_t i = 0; i < count && b.Has(ifd + 2 + i * 12, 12); ++i) {
    size_t entry = ifd + 2 + i * 12;
    uint32_t tag = u16(entry), type = u16(entry + 2);
    // A 16-bit value fills only the first two bytes of the four-byte field. Read as 32 bits in a
    // big-endian file, 640 would come out as 640 * 65536.
    uint32_t value = type == 3 ? u16(entry + 8) : u32(entry + 8);
    switch (tag) {
      case 256:
        width = value;
        break;
      case 257:
        height = value;
        break;
      case 282:
        resX = rational(u32(entry + 8));
        break;
      case 283:
        resY = rational(u32(entry + 8));
        break;
      case 296:
        unit = value;
        break;
      default:
        break;
    }
  }
  if (resY <= 0) resY = resX;  // one resolution stated serves both
  // Unit 3 is dots per centimetre.
  if (unit == 3) resX *= 2.54, resY *= 2.54;
  if (unit == 1) resX = resY = 0;  // no absolute unit
  return FromPixels(width, height, resX, resY);
}

// SVG: the root element's width and height with their units, or its viewBox
// (in pixels) when either is missing or relative.
std::optional<double> SvgLength(std::string_view value) {
  size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  std::string number;
  while (i < value.size() && (isdigit(static_cast<unsigned char>(value[i])) || value[i] == '.'))
    number += value[i++];
  // A leading sign also ends up here, because only digits and points are collected.
  if (number.empty() || number.size() > 20) return std::nullopt;
  double v = strtod(number.c_str(), nullptr);
  std::string_view unit = value.substr(i);
  while (!unit.empty() && unit.back() == ' ') unit.remove_suffix(1);
  // Results are in twips: "96px", "72pt" and "1in" all give 1440.
  if (unit.empty() || unit == "px") return v * 15;
  if (unit == "pt") return v * 20;
  if (unit == "pc") return v * 240;
  if (unit == "in") return v * 1440;
  if (unit == "cm") return v * 1440 / 2.54;
  if (unit == "mm") return v * 1440 / 25.4;
  return std::nullopt;  // %, em and the like depend on the page
}

std::optional<std::string_view> Attribute(std::string_view tag, std::string_view name) {
  for (size_t at = tag.find(name); at != std::string_view::npos; at = tag.find(name, at + 1)) {
    // Requires white space before the name, so that "width" is not found inside "stroke-width".
    char before = at ? tag[at - 1] : ' ';
    if (before != ' ' && before != '\n' && before != '\t' && before != '\r') continue;
    size_t i = at + name.size();
    while (i < tag.size() && tag[i] == ' ') ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && tag[i] == ' ') ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) continue;
    size_t end = tag.find(tag[i], i + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return tag.substr(i + 1, end - i - 1);
  }
  return std::nullopt;
}

size_t SvgStart(std::string_view text) {
  for (size_t at = text.find("<svg"); at != std::string_view::npos; at = text.find("<svg", at + 1)) {
    // The character after the name must end it, so a longer element name that merely starts with
    // "svg" does not count.
    char next = at + 4 < text.size() ? text[at + 4] : '\0';
    if (next == ' ' || next == '>' || next == '\n' || next == '\t' || next == '\r') return at;
  }
  return std::string_view::npos;
}

std::optional<ImageSize> Svg(const Bytes &b) {
  std::string_view text = b.Text();
  size_t start = SvgStart(text);
  if (start == std::string_view::npos) return std::nullopt;
  size_t end = text.find('>', start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view tag = text.substr(start, end - start);
  std::optional<double> width, height;
  if (auto w = Attribute(tag, "width")) width = SvgLength(*w);
  if (auto h = Attribute(tag, "height")) height = SvgLength(*h);
  // The viewBox replaces both dimensions even if one was usable, so the two keep the same
  // proportions.
  if (!width || !height) {
    auto box = Attribute(tag, "viewBox");
    if (!box) return std::nullopt;
    std::string values(*box);
    for (char &c : values)
      if (c == ',') c = ' ';
    double x, y, w, h;
    if (sscanf(values.c_str(), "%lf %lf %lf %lf", &x, &y, &w, &h) != 4) return std::nullopt;
    width = w * 15, height = h * 15;
  }
  // Back from twips to pixels, because FromPixels multiplies by 15 again at the default
  // resolution.
  return FromPixels(*width / 15, *height / 15, 0, 0);
}

}  // namespace

ImageFormat DetectFormat(const uint8_t *data, size_t size) {
  Bytes b(data, std::min(size, kProbeLimit));
  if (b.Match(0, "\x89PNG\r\n\x1a\n")) return ImageFormat::kPng;
  if (b.Match(0, "\xFF\xD8\xFF")) return ImageFormat::kJpeg;
  if (b.Match(0, "GIF87a") || b.Match(0, "GIF89a")) return ImageFormat::kGif;
  if (b.Match(0, "BM") && b.Has(0, 18)) return ImageFormat::kBmp;
  if (b.Match(0, "RIFF") && b.Match(8, "WEBP")) return ImageFormat::kWebp;
  // The explicit length keeps the NUL byte in the signature; a plain literal would end before it.
  if (b.Match(0, std::string_view("II*\0", 4)) || b.Match(0, std::string_view("MM\0*", 4)))
    return ImageFormat::kTiff;
  std::string_view text = b.Text();
  size_t first = 0;
  // SVG is text and has no signature: after an optional byte order mark and white space it must
  // open with '<', and an svg element must start somewhere in the probed bytes, which allows for
  // an XML declaration or comments before it.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") first = 3;
  while (first < text.size() && strchr(" \t\r\n", text[first])) ++first;
  if (first < text.size() && text[first] == '<' && SvgStart(text) != std::string_view::npos)
    return ImageFormat::kSvg;
  return ImageFormat::kUnknown;
}

const char *FormatExtension(ImageFormat format) {
  switch (format) {
    case ImageFormat::kPng:
      return "png";
    case ImageFormat::kJpeg:
      return "jpg";
    case ImageFormat::kGif:
      return "gif";
    case ImageFormat::kBmp:
      return "bmp";
    case ImageFormat::kWebp:
      return "webp";
    case ImageFormat::kTiff:
      return "tif";
    case ImageFormat::kSvg:
      return "svg";
    case ImageFormat::kUnknown:
      break;
  }
  return "";
}

std::optional<ImageSize> ProbeImageSize(const uint8_t *data, size_t size) {
  Bytes b(data, std::min(size, kProbeLimit));
  switch (DetectFormat(data, size)) {
    case ImageFormat::kPng:
      return Png(b);
    case ImageFormat::kJpeg:
      return Jpeg(b);
    case ImageFormat::kGif:
      return Gif(b);
    case ImageFormat::kBmp:
      return Bmp(b);
    case ImageFormat::kWebp:
      return Webp(b);
    case ImageFormat::kTiff:
      return Tiff(b);
    case ImageFormat::kSvg:
      return Svg(b);
    case ImageFormat::kUnknown:
      break;
  }
  return std::nullopt;
}

}  // namespace sectex::graphics
