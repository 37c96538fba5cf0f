// The estimator's inner loops: the mean curve lengths L(k) of a series for
// the intervals k = 1 .. kmax, built for each instruction set. Every sum is
// added in ascending order of its index and every term is the same IEEE
// operations in the same order, so that each set gives the same bits.
#pragma once

#include <cstddef>
#include <span>

#include "instruction_sets.h"

namespace stationdim::detail {

// L(k) into lengths[k - 1] for k = 1 .. kmax, with 2 kmax <= N for the N
// samples of `series`; `set` must be one the processor has.
//
// For an interval k the k sums s_r = |X(r + k) - X(r)| + |X(r + 2k) - X(r + k)|
// + ... (r from 0) make L(k): the mean over the offsets m = r + 1 of
// (N - 1) s_r / (n_m k), divided by k, with n_m = (N - m) div k.
void curve_lengths(InstructionSet set, std::span<const double> series, std::size_t kmax,
                   double* lengths);

}  // namespace stationdim::detail
