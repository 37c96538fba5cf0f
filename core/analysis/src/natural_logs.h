// natural_log over many numbers at once, built for each instruction set,
// with the bits of natural_log for every one; and the estimate it rounds.
#pragma once

#include <cstddef>

#include "instruction_sets.h"

namespace stationdim::detail {

// out[i] = natural_log(x[i]) for i below `count`; `set` must be one the
// processor has.
void natural_logs(InstructionSet set, const double* x, std::size_t count, double* out);

// x = 2^k u with u in [0.70703125, 1.4140625), and the bucket of the log
// table u falls in: how both the estimate and the exact path reduce x. For
// positive finite x.
struct LogReduction {
  int k;
  double u;
  int bucket;
};
LogReduction reduce_for_log(double x);

// ln x as high + low, within 2^-67 of |ln x|, and whether every number
// within 2^-66 of |high| of it rounds to high: then high is ln x correctly
// rounded. For positive finite x.
struct LogEstimate {
  double high, low;
  bool decided;
};
LogEstimate natural_log_estimate(double x);

}  // namespace stationdim::detail
