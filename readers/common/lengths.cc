// Parsing lengths.
#include "readers/common/lengths.h"

#include <charconv>
#include <cmath>

namespace kit {
namespace {

std::optional<double> Points(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars also accepts "inf" and "nan", which must not reach the rounding in the callers.
  if (error != std::errc() || !std::isfinite(value)) return std::nullopt;
  // The unit is all that follows the number, so "12 pt" leaves " pt", which matches no entry and
  // is refused.
  const std::string_view unit(end, static_cast<size_t>(text.data() + text.size() - end));
  static const struct {
    std::string_view unit;
    double points;
  } kUnits[] = {{"pt", 1},         {"", 1},    {"in", 72},  {"cm", 72 / 2.54},
                {"mm", 72 / 25.4}, {"pc", 12}, {"px", 0.75}};
  for (const auto &known : kUnits) {
    if (known.unit == unit) return value * known.points;
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> LengthInTwips(std::string_view text) {
  const auto points = Points(text);
  if (!points) return std::nullopt;
  // A point is 20 twips: "2.5in" gives 180 points, then 3600 twips.
  const double twips = *points * 20;
  if (twips <= 0) return 0;
  return twips >= 2147483648.0 ? uint32_t{2147483648u} : static_cast<uint32_t>(std::lround(twips));
}

std::optional<int32_t> LengthInHalfPoints(std::string_view text) {
  const auto points = Points(text);
  // Zero and negative sizes give nothing here, while LengthInTwips turns them into 0. The upper
  // bound keeps the result within 32768 half points.
  if (!points || *points <= 0 || *points > 16384) return std::nullopt;
  return static_cast<int32_t>(std::lround(*points * 2));
}

}  // namespace kit
