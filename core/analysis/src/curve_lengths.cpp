#include "curve_lengths.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace stationdim::detail {
namespace {

// The intervals from 1 to this have code of their own and are taken all at
// once.
constexpr std::size_t ShortIntervals = 32;

// Where the sums of each short interval start, each interval's padded to a
// multiple of four.
constexpr std::array<std::size_t, ShortIntervals + 2> short_interval_offsets() {
  std::array<std::size_t, ShortIntervals + 2> offsets{};
  for (std::size_t k = 2; k < offsets.size(); ++k) offsets[k] = offsets[k - 1] + (k + 2) / 4 * 4;
  return offsets;
}
constexpr auto ShortIntervalOffsets = short_interval_offsets();

// Room for the sums of the short intervals, aligned for the widest registers.
class ShortIntervalSums {
 public:
  double* of(std::size_t k) { return sums_.data() + ShortIntervalOffsets[k]; }

 private:
  alignas(32) std::array<double, ShortIntervalOffsets[ShortIntervals + 1]> sums_;
};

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
template <std::size_t Width>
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
    for (std::size_t b = 0; b < blocks; ++b) sum += std::fabs(block[b + 1] - block[b]);
    s[0] = sum;
  } else {
    for (std::size_t b = 0; b < blocks; ++b, block += Width) {
      for (std::size_t r = 0; r < Width; ++r) s[r] += std::fabs(block[r + Width] - block[r]);
    }
  }
  std::copy(s, s + Width, sums);
  return base + blocks * Width;
}

// The intervals 1, 2 and 4 side by side, four starts a step, in plain code:
// the one sum of interval 1 waits on its previous term while the others'
// are added. Returns the starts taken, a multiple of four; the sums are kept
// in `sums`.
std::size_t add_intervals_1_2_4(const double* v, std::size_t n, ShortIntervalSums& sums) {
  double one = 0.0;
  double two[2] = {0.0, 0.0};
  double four[4] = {0.0, 0.0, 0.0, 0.0};
  std::size_t j = 0;
  // The last block of interval 4 ends eight samples on.
  for (; j + 8 <= n; j += 4) {
    const double* x = v + j;
    for (std::size_t r = 0; r < 4; ++r) one += std::fabs(x[r + 1] - x[r]);
    for (std::size_t r = 0; r < 4; ++r) two[r % 2] += std::fabs(x[r + 2] - x[r]);
    for (std::size_t r = 0; r < 4; ++r) four[r] += std::fabs(x[r + 4] - x[r]);
  }
  sums.of(1)[0] = one;
  std::copy(two, two + 2, sums.of(2));
  std::copy(four, four + 4, sums.of(4));
  return j;
}

using AddBlocks = std::size_t (*)(const double*, std::size_t, std::size_t, double*);
using BlockTable = std::array<AddBlocks, ShortIntervals>;

template <std::size_t... Widths>
constexpr BlockTable portable_blocks(std::index_sequence<Widths...>) {
  return {&add_blocks_portable<Widths + 1>...};
}
constexpr BlockTable PortableBlocks = portable_blocks(std::make_index_sequence<ShortIntervals>());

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

#if defined(__x86_64__)
// Two doubles a register, which every x86-64 processor has.
namespace sse2 {

struct Lanes {
  using Register = __m128d;
  static constexpr std::size_t Count = 2;
  static Register load(const double* p) { return _mm_loadu_pd(p); }
  static Register load_aligned(const double* p) { return _mm_load_pd(p); }
  static Register load_first(const double* p, std::size_t) { return _mm_load_sd(p); }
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

const BlockTable& blocks_for(InstructionSet set) {
#if defined(__x86_64__)
  if (set == InstructionSet::Avx2) return avx2::Blocks;
  if (set == InstructionSet::Sse2) return sse2::Blocks;
#endif
  (void)set;
  return PortableBlocks;
}

// The terms past the last whole block of an interval.
void add_last_terms(const double* v, std::size_t base, std::size_t last, std::size_t width,
                    double* s) {
  for (std::size_t r = 0; base + r < last; ++r) {
    s[r] += std::fabs(v[base + r + width] - v[base + r]);
  }
}

// The sums of the intervals 1, 2, 3, 4, 6 and 12 side by side where the set
// has code for them, and of 1, 2 and 4 otherwise: the starts each took.
std::array<std::size_t, ShortIntervals> add_small_intervals(InstructionSet set, const double* v,
                                                            std::size_t n, std::size_t count,
                                                            ShortIntervalSums& sums) {
  std::array<std::size_t, ShortIntervals> taken{};
#if defined(__x86_64__)
  if (set != InstructionSet::Portable && count >= SmallStep) {
    const std::size_t starts = set == InstructionSet::Avx2 ? avx2::add_small_intervals(v, n, sums)
                                                           : sse2::add_small_intervals(v, n, sums);
    for (std::size_t k = 1; k <= SmallStep; ++k) {
      if (is_small_interval(k)) taken[k - 1] = starts;
    }
    return taken;
  }
#endif
  (void)set;
  if (count >= 4) taken[0] = taken[1] = taken[3] = add_intervals_1_2_4(v, n, sums);
  return taken;
}

// The sums of every interval from 1 to min(kmax, ShortIntervals).
void add_short_intervals(InstructionSet set, const double* v, std::size_t n, std::size_t kmax,
                         ShortIntervalSums& sums) {
  const BlockTable& table = blocks_for(set);
  const std::size_t count = std::min(kmax, ShortIntervals);
  // The starts each interval has taken already.
  const std::array<std::size_t, ShortIntervals> taken = add_small_intervals(set, v, n, count, sums);
  for (std::size_t k = 1; k <= count; ++k) {
    // Terms start below `last`.
    const std::size_t last = n > k ? n - k : 0;
    add_last_terms(v, table[k - 1](v, taken[k - 1], last, sums.of(k)), last, k, sums.of(k));
  }
}

// The `width` sums of one interval of any width.
void add_differences(const double* v, std::size_t last, std::size_t width, double* s) {
  std::fill(s, s + width, 0.0);
  std::size_t base = 0;
  for (; base + width <= last; base += width) {
    for (std::size_t r = 0; r < width; ++r) s[r] += std::fabs(v[base + r + width] - v[base + r]);
  }
  add_last_terms(v, base, last, width, s);
}

void divide_terms(InstructionSet set, double* s, std::size_t n, std::size_t k) {
#if defined(__x86_64__)
  if (set == InstructionSet::Avx2) return avx2::divide_terms(s, n, k);
  if (set == InstructionSet::Sse2) return sse2::divide_terms(s, n, k);
#endif
  (void)set;
  divide_terms_portable(s, n, k);
}

// L(k) from its terms, added in ascending order.
double curve_length(const double* terms, std::size_t k) {
  double total = 0.0;
  for (std::size_t m = 0; m < k; ++m) total += terms[m];
  return total / static_cast<double>(static_cast<int>(k) * static_cast<int>(k));
}

// L(k) for the four intervals from k, side by side: each still adds its
// terms in ascending order, but none waits for the one before it.
void four_curve_lengths(ShortIntervalSums& sums, std::size_t k, double* lengths) {
  const double* terms[4] = {sums.of(k), sums.of(k + 1), sums.of(k + 2), sums.of(k + 3)};
  double totals[4] = {0.0, 0.0, 0.0, 0.0};
  for (std::size_t m = 0; m < k; ++m) {
    for (std::size_t i = 0; i < 4; ++i) totals[i] += terms[i][m];
  }
  // Interval k + i has i terms more.
  for (std::size_t i = 1; i < 4; ++i) {
    for (std::size_t m = k; m < k + i; ++m) totals[i] += terms[i][m];
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const auto width = static_cast<int>(k + i);
    lengths[i] = totals[i] / static_cast<double>(width * width);
  }
}

}  // namespace

void curve_lengths(InstructionSet set, std::span<const double> series, std::size_t kmax,
                   double* lengths) {
  const double* v = series.data();
  const std::size_t n = series.size();
  const std::size_t count = std::min(kmax, ShortIntervals);
  ShortIntervalSums sums;
  add_short_intervals(set, v, n, count, sums);
  for (std::size_t k = 1; k <= count; ++k) divide_terms(set, sums.of(k), n, k);
  std::size_t k = 1;
  for (; k + 3 <= count; k += 4) four_curve_lengths(sums, k, lengths + k - 1);
  for (; k <= count; ++k) lengths[k - 1] = curve_length(sums.of(k), k);
  if (kmax <= ShortIntervals) return;
  std::vector<double> terms(kmax);
  for (k = ShortIntervals + 1; k <= kmax; ++k) {
    add_differences(v, n - k, k, terms.data());
    divide_terms_portable(terms.data(), n, k);
    lengths[k - 1] = curve_length(terms.data(), k);
  }
}

}  // namespace stationdim::detail
