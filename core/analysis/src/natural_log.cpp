#include "stationdim/natural_log.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "natural_logs.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

constexpr std::uint64_t FractionBits = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t ExponentOfOne = std::uint64_t{1023} << 52;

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

#if defined(__x86_64__)
namespace {

// Four at a time, the same operations in the same order; false when a lane
// is not a positive normal number, which natural_log takes apart.
[[gnu::target("avx2")]] bool four_natural_logs(const double* x, double* out) {
  const __m256i bits = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(x));
  // Positive normal finite numbers are the bit patterns from the smallest
  // normal up to, not including, infinity; negative ones have the sign bit.
  const __m256i smallest =
      _mm256_set1_epi64x(std::bit_cast<std::int64_t>(std::numeric_limits<double>::min()));
  const __m256i infinity =
      _mm256_set1_epi64x(std::bit_cast<std::int64_t>(std::numeric_limits<double>::infinity()));
  const __m256i outside =
      _mm256_or_si256(_mm256_cmpgt_epi64(smallest, bits),
                      _mm256_xor_si256(_mm256_cmpgt_epi64(infinity, bits), _mm256_set1_epi64x(-1)));
  if (!_mm256_testz_si256(outside, outside)) return false;
  // k and m as natural_log finds them.
  __m256i k = _mm256_sub_epi64(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(1023));
  __m256d m = _mm256_castsi256_pd(_mm256_or_si256(
      _mm256_and_si256(bits, _mm256_set1_epi64x(FractionBits)), _mm256_set1_epi64x(ExponentOfOne)));
  const __m256d high = _mm256_cmp_pd(m, _mm256_set1_pd(Sqrt2), _CMP_GE_OQ);
  m = _mm256_blendv_pd(m, _mm256_mul_pd(m, _mm256_set1_pd(0.5)), high);
  k = _mm256_sub_epi64(k, _mm256_castpd_si256(high));  // the mask is -1 where m was halved
  // k as a double, exactly: |k| < 2^51 added to 1.5 * 2^52 lands in its low bits.
  const __m256d magic = _mm256_set1_pd(0x1.8p52);
  const __m256d dk =
      _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(k, _mm256_castpd_si256(magic))), magic);
  const __m256d f = _mm256_sub_pd(m, _mm256_set1_pd(1.0));
  const __m256d s = _mm256_div_pd(f, _mm256_add_pd(_mm256_set1_pd(2.0), f));
  const __m256d h = _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), f), f);
  const __m256d z = _mm256_mul_pd(s, s);
  __m256d r = _mm256_set1_pd(series_coefficient(SeriesTerms));
  for (int j = SeriesTerms - 1; j >= 1; --j) {
    r = _mm256_add_pd(_mm256_set1_pd(series_coefficient(j)), _mm256_mul_pd(z, r));
  }
  r = _mm256_mul_pd(z, r);
  const __m256d low_part = _mm256_add_pd(_mm256_mul_pd(s, _mm256_add_pd(h, r)),
                                         _mm256_mul_pd(dk, _mm256_set1_pd(Ln2Low)));
  const __m256d rest = _mm256_sub_pd(f, _mm256_sub_pd(h, low_part));
  _mm256_storeu_pd(out, _mm256_add_pd(_mm256_mul_pd(dk, _mm256_set1_pd(Ln2High)), rest));
  return true;
}

}  // namespace
#endif

namespace detail {

void natural_logs(InstructionSet set, const double* x, std::size_t count, double* out) {
  std::size_t i = 0;
#if defined(__x86_64__)
  if (set == InstructionSet::Avx2) {
    for (; i + 4 <= count; i += 4) {
      if (!four_natural_logs(x + i, out + i)) {
        for (std::size_t j = i; j < i + 4; ++j) out[j] = natural_log(x[j]);
      }
    }
  }
#endif
  (void)set;
  for (; i < count; ++i) out[i] = natural_log(x[i]);
}

}  // namespace detail
}  // namespace stationdim
