// The natural logarithm with the same bits on every machine.
//
// The C library's log may pick a different code path by processor (with or
// without fused multiply-add) and round differently in the last bit. This one
// is plain double arithmetic in a fixed order: x = 2^k m with m in
// [sqrt(1/2), sqrt(2)), ln m = 2 atanh((m - 1) / (m + 1)) as a series, and
// k ln 2 added in two parts. Its error is below 1 ulp. ln 0 is -inf, ln of a
// negative number or NaN is NaN, ln inf is inf; subnormals are exact inputs.
#pragma once

namespace stationdim {

double natural_log(double x);

}  // namespace stationdim
