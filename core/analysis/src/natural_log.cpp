#include "stationdim/natural_log.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace stationdim {
namespace {

// ln 2 split in two: the high part has 42 significant bits, so k times it is
// exact for every binary exponent k of a double; the low part is the rest.
constexpr double Ln2High = 0x1.62e42fefa38p-1;
constexpr double Ln2Low = 0x1.ef35793c7673p-45;

constexpr double Sqrt2 = 0x1.6a09e667f3bcdp+0;
constexpr double TwoTo54 = 0x1p54;

// ln((1 + s) / (1 - s)) = 2s + s R(z), z = s^2, with
// R(z) = sum over j >= 1 of 2 z^j / (2j + 1). For |s| <= 3 - 2 sqrt(2) the
// terms after the tenth add less than 2^-60 of the result.
constexpr int SeriesTerms = 10;

constexpr double series_coefficient(int j) { return 2.0 / (2 * j + 1); }

double series_rest(double z) {
  double r = series_coefficient(SeriesTerms);
  for (int j = SeriesTerms - 1; j >= 1; --j) r = series_coefficient(j) + z * r;
  return z * r;
}

}  // namespace

double natural_log(double x) {
  if (!(x > 0.0)) {
    if (x == 0.0) return -std::numeric_limits<double>::infinity();
    return std::numeric_limits<double>::quiet_NaN();  // negative or NaN
  }
  if (x == std::numeric_limits<double>::infinity()) return x;
  int k = 0;
  if (x < std::numeric_limits<double>::min()) {  // subnormal: scale into the normal range
    x *= TwoTo54;
    k = -54;
  }
  // x = 2^k m with m in [1, 2), then m in [sqrt(1/2), sqrt(2)).
  const auto bits = std::bit_cast<std::uint64_t>(x);
  constexpr std::uint64_t FractionBits = (std::uint64_t{1} << 52) - 1;
  constexpr std::uint64_t ExponentOfOne = std::uint64_t{1023} << 52;
  k += static_cast<int>(bits >> 52) - 1023;
  double m = std::bit_cast<double>((bits & FractionBits) | ExponentOfOne);
  if (m >= Sqrt2) {
    m *= 0.5;
    ++k;
  }
  // f = m - 1 is exact. ln m = 2 atanh(s) with s = f / (2 + f), and
  // 2s = f - s f = f - h + s h with h = f^2 / 2, so
  // ln m = f - (h - s (h + R)), where the small terms are summed first.
  const double f = m - 1.0;
  const double s = f / (2.0 + f);
  const double h = 0.5 * f * f;
  const double r = series_rest(s * s);
  const double dk = static_cast<double>(k);
  return dk * Ln2High + (f - (h - (s * (h + r) + dk * Ln2Low)));
}

}  // namespace stationdim
