// natural_log over many numbers at once, built for each instruction set,
// with the bits of natural_log for every one.
#pragma once

#include <cstddef>

#include "instruction_sets.h"

namespace stationdim::detail {

// out[i] = natural_log(x[i]) for i below `count`; `set` must be one the
// processor has.
void natural_logs(InstructionSet set, const double* x, std::size_t count, double* out);

}  // namespace stationdim::detail
