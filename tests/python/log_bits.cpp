// For the Python tests: natural_log of each double on standard input, one a
// line as its 64 bits (an unsigned decimal), printed as the bits of
//
//   ln(x)  estimate-high  estimate-low  decided  exact-at-256-bits
//
// where the estimate is what natural_log rounds when it decides, and the
// last is 0 when 256 bits leave two doubles, so that a test can hold every
// stage to an arbitrary-precision logarithm.
#include <bit>
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "exact_log.h"
#include "natural_logs.h"
#include "stationdim/natural_log.h"

namespace {

unsigned long long bits(double x) { return std::bit_cast<std::uint64_t>(x); }

}  // namespace

int main() {
  unsigned long long input = 0;
  while (std::scanf("%llu", &input) == 1) {
    const double x = std::bit_cast<double>(static_cast<std::uint64_t>(input));
    const auto estimate = stationdim::detail::natural_log_estimate(x);
    const auto exact = stationdim::detail::exact_natural_log(x, 4);
    std::printf("%llu %llu %llu %d %llu\n", bits(stationdim::natural_log(x)), bits(estimate.high),
                bits(estimate.low), estimate.decided ? 1 : 0, exact ? bits(*exact) : 0ULL);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
