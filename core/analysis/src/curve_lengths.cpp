#include "curve_lengths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace stationdim::detail {
namespace {

// Room for the sums of the short intervals, aligned for the widest registers.
class ShortIntervalSums {
 public:
  double* of(std::size_t k) { return sums_.data() + ShortIntervalOffsets[k]; }

 private:
  alignas(32) std::array<double, ShortIntervalOffsets[ShortIntervals + 1]> sums_;
};

// A term |later - earlier| of a sum. A series with gaps holds NaN where a
// sample is missing, and its terms with a missing end are 0 (NaN > 0 is
// false), so that only the pairs of two valid samples add to a sum.
template <bool Gaps>
double term(double later, double earlier) {
  const double t = std::fabs(later - earlier);
  if constexpr (Gaps) return t > 0.0 ? t : 0.0;
  return t;
}

// The intervals that divide SmallStep are taken side by side, SmallStep
// starts at a time, where the set has code for it: the one sum of interval 1
// and the two of interval 2 wait on their previous terms while the others'
// are added.
constexpr std::size_t SmallStep = 12;
constexpr bool is_small_interval(std::size_t k) { return SmallStep % k == 0; }

// The terms are taken in blocks of `Width` consecutive starts, so that each
// sum still adds its terms in ascending order and the sums of a block are
// independent. These add the whole blocks from the start `base` below `last`
// to the sums of one interval, which start at zero with the first block, and
// return the start after them.
template <std::size_t Width, bool Gaps>
std::size_t add_blocks_portable(const double* v, std::size_t base, std::size_t last, double* sums) {
  if (base == 0) std::fill(sums, sums + Width, 0.0);
  // In a local array the sums stay in registers; the count of blocks known
  // before the loop lets the compiler take the sums of a block side by side.
  double s[Width];
  std::copy(sums, sums + Width, s);
  const std::size_t blocks = base + Width <= last ? (last - base) / Width : 0;
  const double* block = v + base;
  if constexpr (Width == 1) {
    // One sum: a plain double, which the compiler otherwise parks in an
    // integer register between terms.
    double sum = s[0];
    for (std::size_t b = 0; b < blocks; ++b) sum += term<Gaps>(block[b + 1], block[b]);
    s[0] = sum;
  } else {
    for (std::size_t b = 0; b < blocks; ++b, block += Width) {
      for (std::size_t r = 0; r < Width; ++r) s[r] += term<Gaps>(block[r + Width], block[r]);
    }
  }
  std::copy(s, s + Width, sums);
  return base + blocks * Width;
}

// The intervals 1, 2 and 4 side by side, four starts a step, in plain code:
// the one sum of interval 1 waits on its previous term while the others'
// are added. Returns the starts taken, a multiple of four; the sums are kept
// in `sums`.
template <bool Gaps>
std::size_t add_intervals_1_2_4(const double* v, std::size_t n, ShortIntervalSums& sums) {
  double one = 0.0;
  double two[2] = {0.0, 0.0};
  double four[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t j = 0;
  // The last block of interval 4 ends eight samples on.
  for (; j + 8 <= n; j += 4) {
    const double* x = v + j;
    for (std::size_t r = 0; r < 4; ++r) one += term<Gaps>(x[r + 1], x[r]);
    for (std::size_t r = 0; r < 4; ++r) two[r % 2] += term<Gaps>(x[r + 2], x[r]);
    for (std::size_t r = 0; r < 4; ++r) four[r] += term<Gaps>(x[r + 4], x[r]);
  }
  sums.of(1)[0] = one;
  std::copy(two, two + 2, sums.of(2));
  std::copy(four, four + 4, sums.of(4));
  return j;
}

using AddBlocks = std::size_t (*)(const double*, std::size_t, std::size_t, double*);
using BlockTable = std::array<AddBlocks, ShortIntervals>;

template <bool Gaps, std::size_t... Widths>
constexpr BlockTable portable_blocks(std::index_sequence<Widths...>) {
  return {&add_blocks_portable<Widths + 1, Gaps>...};
}
template <bool Gaps>
constexpr BlockTable PortableBlocks =
    portable_blocks<Gaps>(std::make_index_sequence<ShortIntervals>());

// n_m = (N - m) div k is q for the offsets up to (N - 1) mod k + 1 and
// q - 1 after them, with q = (N - 1) div k: one integer division per k.
struct TermSpans {
  double scale;        // N - 1
  std::size_t longer;  // the offsets m up to this have n_m = q
  double long_span;    // q k
  double short_span;   // (q - 1) k

  TermSpans(std::size_t n, std::size_t k) {
    const auto n_samples = static_cast<int>(n), width = static_cast<int>(k);
    const int q = (n_samples - 1) / width;
    scale = static_cast<double>(n_samples - 1);
    longer = static_cast<std::size_t>((n_samples - 1) % width + 1);
    long_span = static_cast<double>(q * width);
    short_span = static_cast<double>((q - 1) * width);
  }
};

// The terms (N - 1) s_r / (n_m k) of L(k) in place of its k sums.
void divide_terms_portable(double* s, std::size_t n, std::size_t k) {
  const TermSpans t(n, k);
  for (std::size_t m = 1; m <= k; ++m) {
    s[m - 1] = t.scale * s[m - 1] / (m <= t.longer ? t.long_span : t.short_span);
  }
}

// With gaps, (N - 1) s_r / (p_m k), where spans[m - 1] = p_m k: 0 for an
// offset without a valid pair, which leaves L(k).
void divide_by_spans_portable(double* s, const std::int32_t* spans, std::size_t n, std::size_t k) {
  const double scale = static_cast<double>(static_cast<int>(n) - 1);
  for (std::size_t m = 0; m < k; ++m) {
    s[m] = spans[m] > 0 ? scale * s[m] / static_cast<double>(spans[m]) : 0.0;
  }
}

#if defined(__x86_64__)
// Two doubles a register, which every x86-64 processor has.
namespace sse2 {

struct Lanes {
  using Register = __m128d;
  static constexpr std::size_t Count = 2;
  static Register load(const double* p) { return _mm_loadu_pd(p); }
  static Register load_aligned(const double* p) { return _mm_load_pd(p); }
  static Register load_first(const double* p, std::size_t) { return _mm_load_sd(p); }
  // Count ints at p, aligned, as doubles.
  static Register load_counts(const std::int32_t* p) {
    return _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
  }
  static Register zero() { return _mm_setzero_pd(); }
  static Register splat(double x) { return _mm_set1_pd(x); }
  static Register first_offsets() { return _mm_setr_pd(1.0, 2.0); }
  static void store(double* p, Register r) { _mm_store_pd(p, r); }
  static Register add(Register a, Register b) { return _mm_add_pd(a, b); }
  static Register subtract(Register a, Register b) { return _mm_sub_pd(a, b); }
  static Register multiply(Register a, Register b) { return _mm_mul_pd(a, b); }
  static Register divide(Register a, Register b) { return _mm_div_pd(a, b); }
  static Register magnitude(Register x) {
    return _mm_and_pd(x, _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX)));
  }
  static Register at_most(Register a, Register b) { return _mm_cmple_pd(a, b); }
  // The second operand where the first is NaN: 0 for a NaN.
  static Register at_least_zero(Register x) { return _mm_max_pd(x, _mm_setzero_pd()); }
  static Register select(Register mask, Register a, Register b) {
    return _mm_or_pd(_mm_and_pd(mask, a), _mm_andnot_pd(mask, b));
  }
  static __m128d add_in_turn(__m128d one, Register r) {
    one = _mm_add_sd(one, r);
    return _mm_add_sd(one, _mm_unpackhi_pd(r, r));
  }
  static __m128d add_pairs(__m128d two, Register r) { return _mm_add_pd(two, r); }
};

#include "curve_lanes.inc"

}  // namespace sse2

// Four doubles a register, for processors with AVX2; the code is the same,
// built for AVX2.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {

struct Lanes {
  using Register = __m256d;
  static constexpr std::size_t Count = 4;
  static Register load(const double* p) { return _mm256_loadu_pd(p); }
  static Register load_aligned(const double* p) { return _mm256_load_pd(p); }
  static Register load_first(const double* p, std::size_t n) {
    const __m256i lanes = _mm256_setr_epi64x(-1, n > 1 ? -1 : 0, n > 2 ? -1 : 0, n > 3 ? -1 : 0);
    return _mm256_maskload_pd(p, lanes);
  }
  static Register load_counts(const std::int32_t* p) {
    return _mm256_cvtepi32_pd(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
  }
  static Register zero() { return _mm256_setzero_pd(); }
  static Register splat(double x) { return _mm256_set1_pd(x); }
  static Register first_offsets() { return _mm256_setr_pd(1.0, 2.0, 3.0, 4.0); }
  static void store(double* p, Register r) { _mm256_store_pd(p, r); }
  static Register add(Register a, Register b) { return _mm256_add_pd(a, b); }
  static Register subtract(Register a, Register b) { return _mm256_sub_pd(a, b); }
  static Register multiply(Register a, Register b) { return _mm256_mul_pd(a, b); }
  static Register divide(Register a, Register b) { return _mm256_div_pd(a, b); }
  static Register magnitude(Register x) {
    return _mm256_and_pd(x, _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX)));
  }
  static Register at_most(Register a, Register b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  static Register at_least_zero(Register x) { return _mm256_max_pd(x, _mm256_setzero_pd()); }
  static Register select(Register mask, Register a, Register b) {
    return _mm256_blendv_pd(b, a, mask);
  }
  static __m128d add_in_turn(__m128d one, Register r) {
    const __m128d low = _mm256_castpd256_pd128(r), high = _mm256_extractf128_pd(r, 1);
    one = _mm_add_sd(one, low);
    one = _mm_add_sd(one, _mm_unpackhi_pd(low, low));
    one = _mm_add_sd(one, high);
    return _mm_add_sd(one, _mm_unpackhi_pd(high, high));
  }
  static __m128d add_pairs(__m128d two, Register r) {
    two = _mm_add_pd(two, _mm256_castpd256_pd128(r));
    return _mm_add_pd(two, _mm256_extractf128_pd(r, 1));
  }
};

#include "curve_lanes.inc"

}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

template <bool Gaps>
const BlockTable& blocks_for(InstructionSet set) {
#if defined(__x86_64__)
  if (set == InstructionSet::Avx2) return avx2::Blocks<Gaps>;
  if (set == InstructionSet::Sse2) return sse2::Blocks<Gaps>;
#endif
  (void)set;
  return PortableBlocks<Gaps>;
}

// The terms past the last whole block of an interval.
template <bool Gaps>
void add_last_terms(const double* v, std::size_t base, std::size_t last, std::size_t width,
                    double* s) {
  for (std::size_t r = 0; base + r < last; ++r)
    s[r] += term<Gaps>(v[base + r + width], v[base + r]);
}

// The sums of the intervals 1, 2, 3, 4, 6 and 12 side by side where the set
// has code for them, and of 1, 2 and 4 otherwise: the starts each took.
template <bool Gaps>
std::array<std::size_t, ShortIntervals> add_small_intervals(InstructionSet set, const double* v,
                                                            std::size_t n, std::size_t count,
                                                            ShortIntervalSums& sums) {
  std::array<std::size_t, ShortIntervals> taken{};
#if defined(__x86_64__)
  if (set != InstructionSet::Portable && count >= SmallStep) {
    const std::size_t starts = set == InstructionSet::Avx2
                                   ? avx2::add_small_intervals<Gaps>(v, n, sums)
                                   : sse2::add_small_intervals<Gaps>(v, n, sums);
    for (std::size_t k = 1; k <= SmallStep; ++k) {
      if (is_small_interval(k)) taken[k - 1] = starts;
    }
    return taken;
  }
#endif
  (void)set;
  if (count >= 4) taken[0] = taken[1] = taken[3] = add_intervals_1_2_4<Gaps>(v, n, sums);
  return taken;
}

// The sums of every interval from 1 to min(kmax, ShortIntervals).
template <bool Gaps>
void add_short_intervals(InstructionSet set, const double* v, std::size_t n, std::size_t kmax,
                         ShortIntervalSums& sums) {
  const BlockTable& table = blocks_for<Gaps>(set);
  const std::size_t count = std::min(kmax, ShortIntervals);
  // The starts each interval has taken already.
  const std::array<std::size_t, ShortIntervals> taken =
      add_small_intervals<Gaps>(set, v, n, count, sums);
  for (std::size_t k = 1; k <= count; ++k) {
    // Terms start below `last`.
    const std::size_t last = n > k ? n - k : 0;
    add_last_terms<Gaps>(v, table[k - 1](v, taken[k - 1], last, sums.of(k)), last, k, sums.of(k));
  }
}

// The `width` sums of one interval of any width.
template <bool Gaps>
void add_differences(const double* v, std::size_t last, std::size_t width, double* s) {
  std::fill(s, s + width, 0.0);
  std::size_t base = 0;
  for (; base + width <= last; base += width) {
    for (std::size_t r = 0; r < width; ++r) s[r] += term<Gaps>(v[base + r + width], v[base + r]);
  }
  add_last_terms<Gaps>(v, base, last, width, s);
}

void divide_terms(InstructionSet set, double* s, std::size_t n, std::size_t k) {
#if defined(__x86_64__)
  if (set == InstructionSet::Avx2) return avx2::divide_terms(s, n, k);
  if (set == InstructionSet::Sse2) return sse2::divide_terms(s, n, k);
#endif
  (void)set;
  divide_terms_portable(s, n, k);
}

void divide_by_spans(InstructionSet set, double* s, const std::int32_t* spans, std::size_t n,
                     std::size_t k) {
#if defined(__x86_64__)
  if (set == InstructionSet::Avx2) return avx2::divide_by_spans(s, spans, n, k);
  if (set == InstructionSet::Sse2) return sse2::divide_by_spans(s, spans, n, k);
#endif
  (void)set;
  divide_by_spans_portable(s, spans, n, k);
}

// The offsets that L(k) is the mean of: all k of them, or with gaps those
// that have a valid pair.
struct Offsets {
  const ValidPairs* pairs = nullptr;

  int used(std::size_t k) const {
    return pairs == nullptr ? static_cast<int>(k) : pairs->offsets_used(k);
  }
};

// L(k) from its terms, added in ascending order: their sum over c_k k, with
// c_k the offsets used (k without gaps, so k k); NaN where none is used.
double curve_length(double total, std::size_t k, Offsets offsets) {
  const int used = offsets.used(k);
  if (used == 0) return std::numeric_limits<double>::quiet_NaN();
  return total / static_cast<double>(used * static_cast<int>(k));
}

double curve_length(const double* terms, std::size_t k, Offsets offsets) {
  double total = 0.0;
  for (std::size_t m = 0; m < k; ++m) total += terms[m];
  return curve_length(total, k, offsets);
}

// L(k) for the four intervals from k, side by side: each still adds its
// terms in ascending order, but none waits for the one before it.
void four_curve_lengths(ShortIntervalSums& sums, std::size_t k, Offsets offsets, double* lengths) {
  const double* terms[4] = {sums.of(k), sums.of(k + 1), sums.of(k + 2), sums.of(k + 3)};
  double totals[4] = {0.0, 0.0, 0.0, 0.0};
  for (std::size_t m = 0; m < k; ++m) {
    for (std::size_t i = 0; i < 4; ++i) totals[i] += terms[i][m];
  }
  // Interval k + i has i terms more.
  for (std::size_t i = 1; i < 4; ++i) {
    for (std::size_t m = k; m < k + i; ++m) totals[i] += terms[i][m];
  }
  for (std::size_t i = 0; i < 4; ++i) lengths[i] = curve_length(totals[i], k + i, offsets);
}

// L(k) for k = 1 .. kmax; with `pairs`, over the valid pairs of a series
// with gaps. The same code measures both, the gaps' terms masked and divided
// by their valid pairs' spans.
template <bool Gaps>
void measure(InstructionSet set, std::span<const double> series, std::size_t kmax,
             const ValidPairs* pairs, double* lengths) {
  const double* v = series.data();
  const std::size_t n = series.size();
  const std::size_t count = std::min(kmax, ShortIntervals);
  const Offsets offsets{pairs};
  ShortIntervalSums sums;
  add_short_intervals<Gaps>(set, v, n, count, sums);
  for (std::size_t k = 1; k <= count; ++k) {
    if constexpr (Gaps) {
      divide_by_spans(set, sums.of(k), pairs->spans(k), n, k);
    } else {
      divide_terms(set, sums.of(k), n, k);
    }
  }
  std::size_t k = 1;
  for (; k + 3 <= count; k += 4) four_curve_lengths(sums, k, offsets, lengths + k - 1);
  for (; k <= count; ++k) lengths[k - 1] = curve_length(sums.of(k), k, offsets);
  if (kmax <= ShortIntervals) return;
  std::vector<double> terms(kmax);
  for (k = ShortIntervals + 1; k <= kmax; ++k) {
    add_differences<Gaps>(v, n - k, k, terms.data());
    if constexpr (Gaps) {
      divide_by_spans_portable(terms.data(), pairs->spans(k), n, k);
    } else {
      divide_terms_portable(terms.data(), n, k);
    }
    lengths[k - 1] = curve_length(terms.data(), k, offsets);
  }
}

}  // namespace

void curve_lengths(InstructionSet set, std::span<const double> series, std::size_t kmax,
                   double* lengths) {
  measure<false>(set, series, kmax, nullptr, lengths);
}

void gap_curve_lengths(InstructionSet set, std::span<const double> series, const ValidPairs& pairs,
                       std::size_t kmax, double* lengths) {
  measure<true>(set, series, kmax, &pairs, lengths);
}

}  // namespace stationdim::detail
