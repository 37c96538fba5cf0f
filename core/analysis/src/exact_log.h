// The natural logarithm in fixed point of any length, for the rare inputs
// whose logarithm lies too near the midpoint of two doubles for
// natural_log's double-double estimate to round it.
//
// ln x = k ln 2 + 2 atanh((u - 1) / (u + 1)) with x = 2^k u, both terms
// summed as series in 64-bit words with a bound on every truncation, so the
// result's interval is known and rounds to one double or to two.
#pragma once

#include <optional>

namespace stationdim::detail {

// ln x correctly rounded to nearest, worked with `fraction_words` words of
// fraction (1 to 16); nullopt when that precision leaves two doubles.
// x must be a positive finite double other than 1.
std::optional<double> exact_natural_log(double x, int fraction_words);

// ln x correctly rounded, at the first precision of 256, 512 and 1024 bits
// that decides; the logarithm of a double needs far less than 256.
double exact_natural_log(double x);

}  // namespace stationdim::detail
