#include "stationdim/natural_log.h"

#include <bit>
#include <cstdint>
#include <limits>

#include "exact_log.h"
#include "log_table.h"
#include "natural_logs.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace stationdim {
namespace {

using detail::LogTable;
using detail::LogTableHalvedFrom;

// ln 2 split in two: the high part has 42 significant bits, so k times it is
// exact for every binary exponent k of a double; the low part is the rest.
constexpr double Ln2High = 0x1.62e42fefa38p-1;
constexpr double Ln2Low = 0x1.ef35793c7673p-45;

constexpr double TwoTo54 = 0x1p54;

// The estimate is within 2^-67 of |ln x| (the series' terms past t^10, the
// table's last bits and the rounding of the small terms); the rounding test
// allows twice that.
constexpr double Allowance = 0x1p-66;

constexpr std::uint64_t FractionBits = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t ExponentOfOne = std::uint64_t{1023} << 52;
// The top 26 significant bits of a double: its products with the table's
// eight-bit r, and two of them with each other, are exact.
constexpr std::uint64_t TopHalf = ~((std::uint64_t{1} << 27) - 1);

// log1p(t) = t - t^2/2 + t^3 P(t) for |t| < 2^-7, P(t) = sum over n from 3
// to 10 of (-1)^(n+1) t^(n-3) / n; the first term left out is below 2^-77
// of t.
constexpr double coefficient(int n) { return (n % 2 == 1 ? 1.0 : -1.0) / n; }

// Two doubles as GCC's vector type, and their bits: the estimate's
// operations two lanes at a time, each lane with the scalar bits.
using Pair = double __attribute__((vector_size(2 * sizeof(double))));
using PairBits = std::int64_t __attribute__((vector_size(2 * sizeof(double))));

// The estimate's arithmetic is written once, for a double or a Pair.
template <class D>
struct DoubleDouble {
  D high, low;
};

template <class D>
DoubleDouble<D> two_sum(D a, D b) {
  const D s = a + b;
  const D b_part = s - a;
  return {s, (a - (s - b_part)) + (b - b_part)};
}

template <class D>
DoubleDouble<D> fast_two_sum(D a, D b) {  // |a| >= |b|
  const D s = a + b;
  return {s, b - (s - a)};
}

double top_half(double v) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(v) & TopHalf);
}

Pair top_half(Pair v) {
  return reinterpret_cast<Pair>(reinterpret_cast<PairBits>(v) &
                                std::bit_cast<std::int64_t>(TopHalf));
}

// P(t) by Estrin's scheme, pairs of terms side by side: t2 is t t.
template <class D>
D series_rest(D t, D t2) {
  const D t4 = t2 * t2;
  const D low = (coefficient(3) + coefficient(4) * t) + t2 * (coefficient(5) + coefficient(6) * t);
  const D high =
      (coefficient(7) + coefficient(8) * t) + t2 * (coefficient(9) + coefficient(10) * t);
  return low + t4 * high;
}

// ln x as high + low, and the two sums whose equality decides it, for x =
// 2^k u whose bucket of the table has r, high and low.
template <class D>
struct EstimateOf {
  D high, low, below, above;
};

template <class D>
EstimateOf<D> estimate_of(D k, D u, D r, D entry_high, D entry_low) {
  // t = u r - 1, exactly: u's top half times r is exact and within a factor
  // two of 1, its bottom half times r exact, and t a multiple of 2^-60
  // below 2^-7.
  const D u_top = top_half(u);
  const D t = (u_top * r - 1.0) + (u - u_top) * r;
  // t^2/2 = t_top^2/2, exact, + t_bottom (t + t_top)/2.
  const D t_top = top_half(t);
  const D half_square = (0.5 * t_top) * t_top;
  const D half_square_rest = (0.5 * (t - t_top)) * (t + t_top);
  const D t2 = t * t;
  const D tail = (t2 * t) * series_rest(t, t2);
  // ln x = k ln 2 - ln r + t - t^2/2 + tail: k times ln 2's high part and
  // the table's high part, both multiples of 2^-42, add exactly.
  const DoubleDouble<D> b = two_sum(k * Ln2High + entry_high, t);
  const DoubleDouble<D> c = two_sum(b.high, -half_square);
  const D low = ((b.low + c.low) + (k * Ln2Low + entry_low)) + (tail - half_square_rest);
  const DoubleDouble<D> sum = fast_two_sum(c.high, low);
  const D allowance = (sum.high < 0.0 ? -sum.high : sum.high) * Allowance;
  return {sum.high, sum.low, sum.high + (sum.low - allowance), sum.high + (sum.low + allowance)};
}

detail::LogEstimate estimate(const detail::LogReduction& x) {
  const detail::LogTableEntry& entry = LogTable[x.bucket];
  const EstimateOf<double> e =
      estimate_of(static_cast<double>(x.k), x.u, entry.r, entry.high, entry.low);
  return {e.high, e.low, e.below == e.above};
}

// Whether x is positive and finite: natural_log's estimate takes it, a
// subnormal scaled by the reduction.
bool positive_finite(double x) { return x > 0.0 && x < std::numeric_limits<double>::infinity(); }

// natural_log of the two numbers at x into out, both at once, where both
// are positive and finite and both estimates decide; false, and out
// untouched, otherwise.
bool two_natural_logs(const double* x, double* out) {
  if (!positive_finite(x[0]) || !positive_finite(x[1])) return false;
  const detail::LogReduction a = detail::reduce_for_log(x[0]);
  const detail::LogReduction b = detail::reduce_for_log(x[1]);
  const detail::LogTableEntry& at_a = LogTable[a.bucket];
  const detail::LogTableEntry& at_b = LogTable[b.bucket];
  const EstimateOf<Pair> e =
      estimate_of(Pair{static_cast<double>(a.k), static_cast<double>(b.k)}, Pair{a.u, b.u},
                  Pair{at_a.r, at_b.r}, Pair{at_a.high, at_b.high}, Pair{at_a.low, at_b.low});
  const PairBits decided = e.below == e.above;
  if (decided[0] == 0 || decided[1] == 0) return false;
  out[0] = e.high[0];
  out[1] = e.high[1];
  return true;
}

}  // namespace

double natural_log(double x) {
  if (!(x > 0.0)) {
    if (x == 0.0) return -std::numeric_limits<double>::infinity();
    return std::numeric_limits<double>::quiet_NaN();  // negative or NaN
  }
  if (x == std::numeric_limits<double>::infinity()) return x;
  const detail::LogEstimate log = estimate(detail::reduce_for_log(x));
  return log.decided ? log.high : detail::exact_natural_log(x);
}

namespace detail {

LogReduction reduce_for_log(double x) {
  int k = 0;
  if (x < std::numeric_limits<double>::min()) {  // subnormal: scale into the normal range
    x *= TwoTo54;
    k = -54;
  }
  const auto bits = std::bit_cast<std::uint64_t>(x);
  k += static_cast<int>(bits >> 52) - 1023;
  const int bucket = static_cast<int>((bits >> 44) & 0xff);
  double u = std::bit_cast<double>((bits & FractionBits) | ExponentOfOne);
  if (bucket >= LogTableHalvedFrom) {
    u *= 0.5;
    ++k;
  }
  return {k, u, bucket};
}

LogEstimate natural_log_estimate(double x) { return estimate(detail::reduce_for_log(x)); }

}  // namespace detail

#if defined(__x86_64__)
namespace {

struct DoubleDouble4 {
  __m256d high, low;
};

[[gnu::target("avx2")]] DoubleDouble4 two_sum(__m256d a, __m256d b) {
  const __m256d s = _mm256_add_pd(a, b);
  const __m256d b_part = _mm256_sub_pd(s, a);
  return {s, _mm256_add_pd(_mm256_sub_pd(a, _mm256_sub_pd(s, b_part)), _mm256_sub_pd(b, b_part))};
}

// coefficient(n) + coefficient(n + 1) t
[[gnu::target("avx2,fma")]] __m256d pair(int n, __m256d t) {
  return _mm256_fmadd_pd(_mm256_set1_pd(coefficient(n + 1)), t, _mm256_set1_pd(coefficient(n)));
}

// Four at a time, as estimate does but with fused multiply-adds. False when
// a lane is not a positive normal number, or its estimate does not decide:
// then natural_log takes the four apart.
[[gnu::target("avx2,fma")]] bool four_natural_logs(__m256d x, __m256d& log) {
  const __m256i bits = _mm256_castpd_si256(x);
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
  // k, u and the bucket as reduce finds them.
  const __m256i bucket = _mm256_and_si256(_mm256_srli_epi64(bits, 44), _mm256_set1_epi64x(0xff));
  const __m256i halved = _mm256_cmpgt_epi64(bucket, _mm256_set1_epi64x(LogTableHalvedFrom - 1));
  __m256i k = _mm256_sub_epi64(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(1023));
  k = _mm256_sub_epi64(k, halved);  // the mask is -1 where u is halved
  __m256d u = _mm256_castsi256_pd(_mm256_or_si256(
      _mm256_and_si256(bits, _mm256_set1_epi64x(FractionBits)), _mm256_set1_epi64x(ExponentOfOne)));
  u = _mm256_blendv_pd(u, _mm256_mul_pd(u, _mm256_set1_pd(0.5)), _mm256_castsi256_pd(halved));
  // k as a double, exactly: |k| < 2^51 added to 1.5 * 2^52 lands in its low bits.
  const __m256d magic = _mm256_set1_pd(0x1.8p52);
  const __m256d dk =
      _mm256_sub_pd(_mm256_castsi256_pd(_mm256_add_epi64(k, _mm256_castpd_si256(magic))), magic);
  // The table's three columns, an entry being three doubles.
  const __m256i index = _mm256_add_epi64(bucket, _mm256_add_epi64(bucket, bucket));
  const double* table = &LogTable[0].r;
  const __m256d r = _mm256_i64gather_pd(table, index, 8);
  const __m256d entry_high = _mm256_i64gather_pd(table + 1, index, 8);
  const __m256d entry_low = _mm256_i64gather_pd(table + 2, index, 8);

  // With fused multiply-adds t and t^2 come exact in one step each; the
  // result, correctly rounded, is the scalar one to the bit all the same.
  const __m256d half = _mm256_set1_pd(0.5);
  const __m256d t = _mm256_fmsub_pd(u, r, _mm256_set1_pd(1.0));
  const __m256d t2 = _mm256_mul_pd(t, t);
  const __m256d t2_rest = _mm256_fmsub_pd(t, t, t2);
  const __m256d t4 = _mm256_mul_pd(t2, t2);
  const __m256d p = _mm256_fmadd_pd(t4, _mm256_fmadd_pd(t2, pair(9, t), pair(7, t)),
                                    _mm256_fmadd_pd(t2, pair(5, t), pair(3, t)));
  const __m256d tail = _mm256_mul_pd(_mm256_mul_pd(t2, t), p);
  const DoubleDouble4 b = two_sum(_mm256_fmadd_pd(dk, _mm256_set1_pd(Ln2High), entry_high), t);
  const DoubleDouble4 c = two_sum(b.high, _mm256_mul_pd(_mm256_set1_pd(-0.5), t2));
  const __m256d low =
      _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(b.low, c.low),
                                  _mm256_fmadd_pd(dk, _mm256_set1_pd(Ln2Low), entry_low)),
                    _mm256_fnmadd_pd(half, t2_rest, tail));
  const __m256d sum_high = _mm256_add_pd(c.high, low);
  const __m256d sum_low = _mm256_sub_pd(low, _mm256_sub_pd(sum_high, c.high));
  const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), sum_high);
  const __m256d allowance = _mm256_mul_pd(magnitude, _mm256_set1_pd(Allowance));
  const __m256d below = _mm256_add_pd(sum_high, _mm256_sub_pd(sum_low, allowance));
  const __m256d above = _mm256_add_pd(sum_high, _mm256_add_pd(sum_low, allowance));
  if (_mm256_movemask_pd(_mm256_cmp_pd(below, above, _CMP_EQ_OQ)) != 0xf) return false;
  log = sum_high;
  return true;
}

[[gnu::target("avx2,fma")]] void four_at_a_time(const double* x, std::size_t count, double* out) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m256d log;
    if (four_natural_logs(_mm256_loadu_pd(x + i), log)) {
      _mm256_storeu_pd(out + i, log);
    } else {
      for (std::size_t j = i; j < i + 4; ++j) out[j] = natural_log(x[j]);
    }
  }
  if (i == count) return;
  // The last one to three, read and written under a mask, ones beside them.
  const __m256i lanes = _mm256_set_epi64x(3, 2, 1, 0);
  const __m256i mask =
      _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<std::int64_t>(count - i)), lanes);
  const __m256d last = _mm256_blendv_pd(_mm256_set1_pd(1.0), _mm256_maskload_pd(x + i, mask),
                                        _mm256_castsi256_pd(mask));
  __m256d log;
  if (four_natural_logs(last, log)) {
    _mm256_maskstore_pd(out + i, mask, log);
  } else {
    for (; i < count; ++i) out[i] = natural_log(x[i]);
  }
}

}  // namespace
#endif

namespace detail {

void natural_logs(InstructionSet set, const double* x, std::size_t count, double* out) {
#if defined(__x86_64__)
  if (set == InstructionSet::Avx2) {
    four_at_a_time(x, count, out);
    return;
  }
#endif
  std::size_t i = 0;
  if (set == InstructionSet::Sse2) {
    for (; i + 2 <= count; i += 2) {
      if (two_natural_logs(x + i, out + i)) continue;
      out[i] = natural_log(x[i]);
      out[i + 1] = natural_log(x[i + 1]);
    }
  }
  for (; i < count; ++i) out[i] = natural_log(x[i]);
}

}  // namespace detail
}  // namespace stationdim
