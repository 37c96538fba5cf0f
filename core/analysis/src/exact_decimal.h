// The exact decimal conversion that both readers of number text share, the
// general one (number_text.cpp) and the block scanner's fast path
// (token_masks.h), with its one table of powers of ten.
//
// A decimal whose significant digits make an integer m of at most 2^53, with
// a decimal exponent e within 22 of zero, has m and 10^|e| as exact doubles,
// so m * 10^e or m / 10^-e is one correctly rounded operation: the double
// that any correctly rounded conversion gives.
#pragma once

#include <cstdint>

namespace stationdim::detail {

inline constexpr std::uint64_t MaxExactMantissa = std::uint64_t{1} << 53;
inline constexpr long MaxExactExponent = 22;

inline constexpr double ExactPowersOfTen[MaxExactExponent + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value of ±`mantissa` × 10^`exponent` into `value`, when it is exact;
// false, and `value` untouched, when it is not.
inline bool exact_decimal_value(std::uint64_t mantissa, long exponent, bool negative,
                                double& value) {
  if (mantissa > MaxExactMantissa || exponent < -MaxExactExponent || exponent > MaxExactExponent) {
    return false;
  }
  double magnitude = static_cast<double>(mantissa);
  if (exponent < 0) {
    magnitude /= ExactPowersOfTen[-exponent];
  } else if (exponent > 0) {
    magnitude *= ExactPowersOfTen[exponent];
  }
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace stationdim::detail
