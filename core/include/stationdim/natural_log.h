// The natural logarithm with the same bits on every machine.
//
// The C library's log may pick a different code path by processor (with or
// without fused multiply-add) and round differently in the last bit. This one
// follows fdlibm's e_log.c (Sun Microsystems, 1993): a reduction to
// [sqrt(2)/2, sqrt(2)] and a fixed polynomial, in plain double operations,
// with an error below 1 ulp. log(0) is -inf, log of a negative number or NaN
// is NaN, log(inf) is inf.
#pragma once

namespace stationdim {

double natural_log(double x);

}  // namespace stationdim
