// The natural logarithm, correctly rounded: ln x rounded to the nearest
// double, ties to even, for every double x. So it has the same bits on every
// machine and every path, and as any correctly rounded logarithm has.
//
// x = 2^k u with u in [0.70703125, 1.4140625); a table of 256 reciprocals r
// of eight bits makes t = u r - 1 exact and below 2^-7, and
// ln x = k ln 2 - ln r + log1p(t) is summed as a pair of doubles within
// 2^-67 of the result. When that cannot tell which double is nearest (one
// random double in about 6,000; one in 67,000 of the estimator's curve
// lengths, e^-16 to e^16) the sum is done again in fixed point of 256 bits
// or more. ln 0 is -inf, ln of a negative number or NaN is NaN, ln inf
// is inf; subnormals are exact inputs.
#pragma once

namespace stationdim {

double natural_log(double x);

}  // namespace stationdim
