// Adapted from fdlibm's e_log.c:
//
// Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
// Developed at SunSoft, a Sun Microsystems, Inc. business.
// Permission to use, copy, modify, and distribute this
// software is freely granted, provided that this notice
// is preserved.
#include "stationdim/natural_log.h"

#include <bit>
#include <cstdint>
#include <limits>

namespace stationdim {
namespace {

constexpr double Ln2Hi = 6.93147180369123816490e-01;  // 3fe62e42 fee00000
constexpr double Ln2Lo = 1.90821492927058770002e-10;  // 3dea39ef 35793c76
constexpr double Two54 = 1.80143985094819840000e+16;  // 43500000 00000000
constexpr double Lg1 = 6.666666666666735130e-01;      // 3FE55555 55555593
constexpr double Lg2 = 3.999999999940941908e-01;      // 3FD99999 9997FA04
constexpr double Lg3 = 2.857142874366239149e-01;      // 3FD24924 94229359
constexpr double Lg4 = 2.222219843214978396e-01;      // 3FCC71C5 1D8E78AF
constexpr double Lg5 = 1.818357216161805012e-01;      // 3FC74664 96CB03DE
constexpr double Lg6 = 1.531383769920937332e-01;      // 3FC39A09 D078C69F
constexpr double Lg7 = 1.479819860511658591e-01;      // 3FC2F112 DF3E5244

std::int32_t high_word(double x) {
  return static_cast<std::int32_t>(std::bit_cast<std::uint64_t>(x) >> 32);
}

std::uint32_t low_word(double x) {
  return static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(x));
}

double with_high_word(double x, std::int32_t high) {
  std::uint64_t bits = (std::uint64_t{static_cast<std::uint32_t>(high)} << 32) | low_word(x);
  return std::bit_cast<double>(bits);
}

}  // namespace

double natural_log(double x) {
  std::int32_t hx = high_word(x);
  std::uint32_t lx = low_word(x);
  int k = 0;
  if (hx < 0x00100000) {  // x < 2^-1022
    if (((hx & 0x7fffffff) | static_cast<std::int32_t>(lx)) == 0) {
      return -std::numeric_limits<double>::infinity();
    }
    if (hx < 0) return std::numeric_limits<double>::quiet_NaN();
    k -= 54;  // subnormal: scale up
    x *= Two54;
    hx = high_word(x);
  }
  if (hx >= 0x7ff00000) return x + x;
  k += (hx >> 20) - 1023;
  hx &= 0x000fffff;
  std::int32_t i = (hx + 0x95f64) & 0x100000;
  x = with_high_word(x, hx | (i ^ 0x3ff00000));  // normalise x or x/2
  k += i >> 20;
  double f = x - 1.0;
  double dk = static_cast<double>(k);
  if ((0x000fffff & (2 + hx)) < 3) {  // |f| < 2^-20
    if (f == 0.0) return k == 0 ? 0.0 : dk * Ln2Hi + dk * Ln2Lo;
    double r = f * f * (0.5 - 0.33333333333333333 * f);
    return k == 0 ? f - r : dk * Ln2Hi - ((r - dk * Ln2Lo) - f);
  }
  double s = f / (2.0 + f);
  double z = s * s;
  i = hx - 0x6147a;
  double w = z * z;
  std::int32_t j = 0x6b851 - hx;
  double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
  double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
  i |= j;
  double r = t2 + t1;
  if (i > 0) {
    double hfsq = 0.5 * f * f;
    if (k == 0) return f - (hfsq - s * (hfsq + r));
    return dk * Ln2Hi - ((hfsq - (s * (hfsq + r) + dk * Ln2Lo)) - f);
  }
  if (k == 0) return f - s * (f - r);
  return dk * Ln2Hi - ((s * (f - r) - dk * Ln2Lo) - f);
}

}  // namespace stationdim
