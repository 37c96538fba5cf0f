// The valid pairs of a series with gaps, counted by rows of starts.
//
// For an interval k the starts j = 0, 1, ... of the pairs (j, j + k) are
// taken a row at a time, a row being the largest multiple of k that fits in
// RowLanes lanes; a row's lane l is a start of offset l mod k, so that one
// byte addition a row counts every offset at once, whatever k is. The counts
// are exact, so each instruction set gives the same.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "curve_lengths.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Vectors of 32 bytes pass between these file-local functions alone, so the
// note that their calling convention differs without AVX concerns no caller.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace stationdim::detail {
namespace {

constexpr std::size_t RowLanes = 32;
// A lane's byte counts at most this many rows before it is carried into the
// lane's total.
constexpr std::size_t RowsBeforeCarry = 255;
// The fold of a row's lanes into offsets takes this many lanes at a time.
constexpr std::size_t FoldLanes = 8;

// The rows' lanes, a vector of bytes, and the fold's, of counts: vectors of
// GCC and Clang, which the compiler takes in the widest registers of the
// build.
using RowBytes = std::uint8_t __attribute__((vector_size(RowLanes)));
using FoldCounts = std::int32_t __attribute__((vector_size(FoldLanes * sizeof(std::int32_t))));

// Room for the valid samples of a series: each row reads RowLanes samples
// past its start, a long interval's row k.
std::size_t padding(std::size_t kmax) { return 2 * std::max(kmax, RowLanes); }

// Marks the samples from `from` one at a time; returns the missing ones.
std::size_t mark_one_by_one(const double* x, std::size_t from, std::size_t n, std::uint8_t* valid) {
  std::size_t missing = 0;
  for (std::size_t j = from; j < n; ++j) {
    valid[j] = static_cast<std::uint8_t>(x[j] == x[j]);
    missing += x[j] == x[j] ? 0 : 1;
  }
  return missing;
}

namespace baseline {
#include "valid_pair_rows.inc"
}  // namespace baseline

#if defined(__x86_64__)
// Four samples a step: the bytes of each mask of four.
constexpr auto FourBytes = [] {
  std::array<std::uint32_t, 16> bytes{};
  for (std::uint32_t mask = 0; mask < 16; ++mask) {
    for (std::uint32_t i = 0; i < 4; ++i) bytes[mask] |= ((mask >> i) & 1u) << (8 * i);
  }
  return bytes;
}();

std::size_t mark_sse2(const double* x, std::size_t n, std::uint8_t* valid) {
  std::size_t j = 0, missing = 0;
  for (; j + 4 <= n; j += 4) {
    const __m128d low = _mm_loadu_pd(x + j), high = _mm_loadu_pd(x + j + 2);
    const auto mask = static_cast<unsigned>(_mm_movemask_pd(_mm_cmpord_pd(low, low)) |
                                            _mm_movemask_pd(_mm_cmpord_pd(high, high)) << 2);
    std::memcpy(valid + j, &FourBytes[mask], 4);
    missing += 4 - static_cast<std::size_t>(std::popcount(mask));
  }
  return missing + mark_one_by_one(x, j, n, valid);
}

// The same in AVX2's registers.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {

std::size_t mark(const double* x, std::size_t n, std::uint8_t* valid) {
  std::size_t j = 0, missing = 0;
  for (; j + 4 <= n; j += 4) {
    const __m256d four = _mm256_loadu_pd(x + j);
    const auto mask =
        static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(four, four, _CMP_ORD_Q)));
    std::memcpy(valid + j, &FourBytes[mask], 4);
    missing += 4 - static_cast<std::size_t>(std::popcount(mask));
  }
  return missing + mark_one_by_one(x, j, n, valid);
}

#include "valid_pair_rows.inc"

}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif

// The same for an interval of any width, a row being k starts; returns c_k.
int count_long_interval(const std::uint8_t* valid, std::size_t n, std::size_t k,
                        std::int32_t* spans) {
  std::fill(spans, spans + k, 0);
  for (std::size_t base = 0; base + k < n; base += k) {
    for (std::size_t m = 0; m < k; ++m) spans[m] += valid[base + m] & valid[base + m + k];
  }
  int used = 0;
  for (std::size_t m = 0; m < k; ++m) {
    used += spans[m] > 0 ? 1 : 0;
    spans[m] *= static_cast<std::int32_t>(k);
  }
  return used;
}

}  // namespace

std::size_t ValidPairs::mark(InstructionSet set, std::span<const double> series, std::size_t kmax) {
  samples_ = series.size();
  kmax_ = kmax;
  valid_.resize(samples_ + padding(kmax));
  std::fill(valid_.begin() + static_cast<std::ptrdiff_t>(samples_), valid_.end(), std::uint8_t{0});
#if defined(__x86_64__)
  if (set == InstructionSet::Avx2) return avx2::mark(series.data(), samples_, valid_.data());
  if (set == InstructionSet::Sse2) return mark_sse2(series.data(), samples_, valid_.data());
#endif
  (void)set;
  return mark_one_by_one(series.data(), 0, samples_, valid_.data());
}

void ValidPairs::count(InstructionSet set) {
  used_.resize(kmax_);
  long_spans_.resize(kmax_ > ShortIntervals ? (kmax_ - ShortIntervals) * kmax_ : 0);
  const std::uint8_t* valid = valid_.data();
  for (std::size_t k = 1; k <= kmax_; ++k) {
    std::int32_t* spans = room(*this, k);
    int& used = used_[k - 1];
    if (k > ShortIntervals) {
      used = count_long_interval(valid, samples_, k, spans);
#if defined(__x86_64__)
    } else if (set == InstructionSet::Avx2) {
      used = avx2::count_short_interval(valid, samples_, k, spans);
#endif
    } else {
      used = baseline::count_short_interval(valid, samples_, k, spans);
    }
  }
}

}  // namespace stationdim::detail
