/*
 * Unpacks a data: address in one go: scheme, then the header up to the first comma, then the
 * payload. The media type in the header must be in a fixed table, which also gives the file
 * extension. A header ending in ";base64" selects DecodeBase64, and any other is read by
 * DecodePercents. Failure at any step gives nullopt, never part of an image.
 */
#include "readers/html/data_uri.h"

#include <array>

namespace html {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = Lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  static const std::array<int, 256> kValues = [] {
    std::array<int, 256> values{};
    values.fill(-1);
    const std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < alphabet.size(); ++i)
      values[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    return values;
  }();
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  uint32_t buffer = 0;
  int bits = 0;
  bool ended = false;
  for (const char c : text) {
    if (IsBlank(c)) continue;
    if (c == '=') {
      ended = true;
      continue;
    }
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    const int value = kValues[static_cast<unsigned char>(c)];
    // Blanks may stand anywhere, but a character outside the alphabet, or one after the first '=',
    // rejects the whole text.
    if (value < 0 || ended) return std::nullopt;
    buffer = (buffer << 6) | static_cast<uint32_t>(value);
    bits += 6;
    // Each character brings six bits, and a byte leaves as soon as eight are there. "TWE=" yields
    // "Ma": 18 bits make two bytes, and the last two bits are dropped.
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return bytes;
}

std::string DecodePercents(std::string_view text) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    // An incomplete or non-hex escape is kept literally: "%41" becomes "A", while "100%" stays
    // unchanged.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      bytes += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      bytes += text[i];
    }
  }
  return bytes;
}

}  // namespace

std::optional<DataImage> DecodeDataUri(std::string_view uri) {
  while (!uri.empty() && IsBlank(uri.front())) uri.remove_prefix(1);
  if (uri.size() < 5 || Lower(uri[0]) != 'd' || Lower(uri[1]) != 'a' || Lower(uri[2]) != 't' ||
      Lower(uri[3]) != 'a' || uri[4] != ':') {
    return std::nullopt;
  }
  uri.remove_prefix(5);
  const size_t comma = uri.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string header;
  // Only the header is lowered; letter case carries data in base64.
  for (const char c : uri.substr(0, comma)) header += Lower(c);
  const std::string_view payload = uri.substr(comma + 1);
  // Without a ';' find gives npos, and substr then takes the whole header as the type.
  const std::string_view type = std::string_view(header).substr(0, header.find(';'));
  static const std::pair<const char *, const char *> kTypes[] = {
      {"image/png", ".png"},   {"image/jpeg", ".jpg"},    {"image/jpg", ".jpg"}, {"image/gif", ".gif"},
      {"image/webp", ".webp"}, {"image/svg+xml", ".svg"}, {"image/bmp", ".bmp"},
  };
  DataImage image;
  bool known = false;
  for (const auto &[mime, extension] : kTypes) {
    if (type == mime) {
      image.extension = extension;
      known = true;
    }
  }
  if (!known) return std::nullopt;
  if (header.ends_with(";base64")) {
    auto bytes = DecodeBase64(payload);
    if (!bytes) return std::nullopt;
    image.bytes = std::move(*bytes);
  } else {
    image.bytes = DecodePercents(payload);
  }
  if (image.bytes.empty()) return std::nullopt;
  return image;
}

}  // namespace html
