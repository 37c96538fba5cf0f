// The estimator's inner loops: the mean curve lengths L(k) of a series for
// the intervals k = 1 .. kmax, built for each instruction set. Every sum is
// added in ascending order of its index and every term is the same IEEE
// operations in the same order, so that each set gives the same bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "instruction_sets.h"

namespace stationdim::detail {

// The intervals from 1 to this have code of their own and are taken all at
// once.
inline constexpr std::size_t ShortIntervals = 32;

// Where the sums of each short interval start, each interval's padded to a
// multiple of four.
constexpr std::array<std::size_t, ShortIntervals + 2> short_interval_offsets() {
  std::array<std::size_t, ShortIntervals + 2> offsets{};
  for (std::size_t k = 2; k < offsets.size(); ++k) offsets[k] = offsets[k - 1] + (k + 2) / 4 * 4;
  return offsets;
}
inline constexpr auto ShortIntervalOffsets = short_interval_offsets();

// The pairs of two valid samples of a series with gaps, NaN where a sample is
// missing, for the intervals k = 1 .. kmax: for each offset m of interval k,
// p_m k (0 where the offset has no valid pair), and c_k, the offsets that
// have one. Counts are exact, so every instruction set gives the same.
class ValidPairs {
 public:
  // Marks the valid samples of `series`, to count its pairs up to kmax,
  // with `set`, one the processor has; returns the missing samples.
  std::size_t mark(InstructionSet set, std::span<const double> series, std::size_t kmax);

  // Counts the pairs of the series marked last for k = 1 .. kmax, 2 kmax <= N.
  void count(InstructionSet set);

  // p_m k for m = 1 .. k, an exact int; padded with zeros to a multiple of
  // four and aligned for the widest registers where k <= ShortIntervals.
  // Each short interval writes eight at a time, over the padding of the last.
  const std::int32_t* spans(std::size_t k) const;
  int offsets_used(std::size_t k) const { return used_[k - 1]; }

 private:
  template <class Self>
  static auto* room(Self& self, std::size_t k) {
    return k <= ShortIntervals ? self.short_spans_.data() + ShortIntervalOffsets[k]
                               : self.long_spans_.data() + (k - ShortIntervals - 1) * self.kmax_;
  }
  // The short intervals' spans are written eight at a time.
  alignas(32) std::array<std::int32_t, ShortIntervalOffsets[ShortIntervals + 1] + 8> short_spans_;
  std::vector<std::int32_t> long_spans_;  // kmax for each interval past the short ones
  std::vector<std::uint8_t> valid_;  // 1 for a valid sample, 0 for a missing one and past the end
  std::size_t samples_ = 0;
  std::size_t kmax_ = 0;
  std::vector<int> used_;
};

inline const std::int32_t* ValidPairs::spans(std::size_t k) const { return room(*this, k); }

// L(k) into lengths[k - 1] for k = 1 .. kmax, with 2 kmax <= N for the N
// samples of `series`; `set` must be one the processor has.
//
// For an interval k the k sums s_r = |X(r + k) - X(r)| + |X(r + 2k) - X(r + k)|
// + ... (r from 0) make L(k): the mean over the offsets m = r + 1 of
// (N - 1) s_r / (n_m k), divided by k, with n_m = (N - m) div k.
void curve_lengths(InstructionSet set, std::span<const double> series, std::size_t kmax,
                   double* lengths);

// The same with gaps: the sums s_r take only the pairs of two valid samples
// (p_m of the n_m), and L(k) is the mean over the c_k offsets with a valid
// pair of (N - 1) s_r / (p_m k), divided by k; NaN where c_k is 0. `pairs`
// holds the counts of `series` for kmax. Without a gap this is
// curve_lengths, bit for bit.
void gap_curve_lengths(InstructionSet set, std::span<const double> series, const ValidPairs& pairs,
                       std::size_t kmax, double* lengths);

}  // namespace stationdim::detail
