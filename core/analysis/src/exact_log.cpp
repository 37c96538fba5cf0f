#include "exact_log.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "natural_logs.h"

namespace stationdim::detail {
namespace {

using Word = std::uint64_t;
__extension__ typedef unsigned __int128 Wide;  // GCC and Clang both have it

constexpr int MaxFractionWords = 16;

// A non-negative number in fixed point: word[0] up to word[fraction - 1]
// are the fraction, least significant first, and word[fraction] the whole
// part. One unit is 2^(-64 fraction).
struct Fixed {
  int fraction = 0;
  std::array<Word, MaxFractionWords + 1> word{};

  explicit Fixed(int fraction_words) : fraction(fraction_words) {}
  int size() const { return fraction + 1; }
  bool is_zero() const {
    for (int i = 0; i < size(); ++i) {
      if (word[i] != 0) return false;
    }
    return true;
  }
};

bool less(const Fixed& a, const Fixed& b) {
  for (int i = a.size() - 1; i >= 0; --i) {
    if (a.word[i] != b.word[i]) return a.word[i] < b.word[i];
  }
  return false;
}

Fixed add(const Fixed& a, const Fixed& b) {
  Fixed sum(a.fraction);
  Word carry = 0;
  for (int i = 0; i < a.size(); ++i) {
    const Wide s = Wide{a.word[i]} + b.word[i] + carry;
    sum.word[i] = static_cast<Word>(s);
    carry = static_cast<Word>(s >> 64);
  }
  return sum;
}

// a - b for a >= b.
Fixed subtract(const Fixed& a, const Fixed& b) {
  Fixed difference(a.fraction);
  Word borrow = 0;
  for (int i = 0; i < a.size(); ++i) {
    const Word d = a.word[i] - b.word[i] - borrow;
    borrow = (a.word[i] < b.word[i] || (a.word[i] == b.word[i] && borrow != 0)) ? 1 : 0;
    difference.word[i] = d;
  }
  return difference;
}

// a b, truncated to the unit: less than one unit below the product.
Fixed multiply(const Fixed& a, const Fixed& b) {
  std::array<Word, 2 * (MaxFractionWords + 1)> full{};
  for (int i = 0; i < a.size(); ++i) {
    Word carry = 0;
    for (int j = 0; j < b.size(); ++j) {
      const Wide p = Wide{a.word[i]} * b.word[j] + full[i + j] + carry;
      full[i + j] = static_cast<Word>(p);
      carry = static_cast<Word>(p >> 64);
    }
    full[i + b.size()] = carry;
  }
  Fixed product(a.fraction);
  for (int i = 0; i < product.size(); ++i) product.word[i] = full[i + a.fraction];
  return product;
}

// a m exactly; the whole part must stay within its word.
Fixed multiply(const Fixed& a, Word m) {
  Fixed product(a.fraction);
  Word carry = 0;
  for (int i = 0; i < a.size(); ++i) {
    const Wide p = Wide{a.word[i]} * m + carry;
    product.word[i] = static_cast<Word>(p);
    carry = static_cast<Word>(p >> 64);
  }
  return product;
}

// (high 2^64 + low) / d and its remainder, for high < d.
Word divide_step(Word high, Word low, Word d, Word& remainder) {
#if defined(__x86_64__)
  // One instruction, where the library's 128-bit division is a call.
  Word quotient = 0;
  asm("divq %[d]" : "=a"(quotient), "=d"(remainder) : [d] "r"(d), "a"(low), "d"(high));
  return quotient;
#else
  const Wide n = (Wide{high} << 64) | low;
  remainder = static_cast<Word>(n % d);
  return static_cast<Word>(n / d);
#endif
}

// a / d, truncated: less than one unit below the quotient.
Fixed divide(const Fixed& a, Word d) {
  Fixed quotient(a.fraction);
  Word remainder = 0;
  for (int i = a.size() - 1; i >= 0; --i) {
    quotient.word[i] = divide_step(remainder, a.word[i], d, remainder);
  }
  return quotient;
}

// n / d for n < d, truncated.
Fixed ratio(Word n, Word d, int fraction_words) {
  Fixed whole(fraction_words);
  whole.word[static_cast<std::size_t>(fraction_words)] = n;
  return divide(whole, d);
}

Fixed units(Word count, int fraction_words) {
  Fixed f(fraction_words);
  f.word[0] = count;
  return f;
}

bool bit(const Fixed& a, int index) { return ((a.word[index / 64] >> (index % 64)) & 1) != 0; }

// a rounded to the nearest double, ties to even; a is not zero and its
// leading bit lies 53 bits or more above the unit.
double nearest_double(const Fixed& a) {
  int top = a.size() * 64 - 1;
  while (!bit(a, top)) --top;
  Word mantissa = 0;
  for (int i = top; i > top - 53; --i) mantissa = (mantissa << 1) | (bit(a, i) ? 1 : 0);
  const int round = top - 53;
  bool sticky = false;
  for (int i = round - 1; i >= 0 && !sticky; --i) sticky = bit(a, i);
  if (bit(a, round) && (sticky || (mantissa & 1) != 0)) ++mantissa;
  return std::ldexp(static_cast<double>(mantissa), round + 1 - 64 * a.fraction);
}

// atanh(n / d) = sum of (n/d)^(2i+1) / (2i+1) for 0 < n < d/3 or so; `error`
// gains a bound in units on what the truncations took off.
Fixed inverse_tanh(Word n, Word d, int fraction_words, Word& error) {
  const Fixed s = ratio(n, d, fraction_words);
  const Fixed z = multiply(s, s);
  Fixed sum = s;
  Fixed power = s;
  Word terms = 0;
  for (Word odd = 3;; odd += 2) {
    power = multiply(power, z);
    if (power.is_zero()) break;
    sum = add(sum, divide(power, odd));
    ++terms;
  }
  // Each power is within two units of the exact one (z < 1/8 shrinks what
  // came before), and its quotient adds one more: four a term is ample.
  error += 4 * (terms + 1);
  return sum;
}

// ln 2 = 2 atanh(1/3), with the bound in units on its error.
struct FixedLn2 {
  Fixed value;
  Word error;
};

FixedLn2 compute_ln2(int fraction_words) {
  Word atanh_error = 0;
  const Fixed half = inverse_tanh(1, 3, fraction_words, atanh_error);
  return {add(half, half), 2 * atanh_error};
}

// Worked out once for each precision the exact path steps through.
FixedLn2 natural_log_of_two(int fraction_words) {
  switch (fraction_words) {
    case 4: {
      static const FixedLn2 ln2 = compute_ln2(4);
      return ln2;
    }
    case 8: {
      static const FixedLn2 ln2 = compute_ln2(8);
      return ln2;
    }
    case MaxFractionWords: {
      static const FixedLn2 ln2 = compute_ln2(MaxFractionWords);
      return ln2;
    }
    default:
      return compute_ln2(fraction_words);
  }
}

// ln x as a sign, a magnitude and a bound in units on the magnitude's error.
struct FixedLog {
  bool negative = false;
  Fixed magnitude;
  Fixed slack;
};

FixedLog evaluate(double x, int fraction_words) {
  const LogReduction reduced = reduce_for_log(x);
  const int k = reduced.k;
  // u = M / 2^p with M a 53-bit integer: p is 53 below 1, 52 above.
  const auto u_bits = std::bit_cast<std::uint64_t>(reduced.u);
  const Word mantissa = (u_bits & ((Word{1} << 52) - 1)) | (Word{1} << 52);
  const bool below_one = reduced.u < 1.0;
  const Word one = Word{1} << (below_one ? 53 : 52);
  // ln u = 2 atanh((M - 2^p) / (M + 2^p)).
  Word atanh_error = 0;
  const Fixed half_log = inverse_tanh(below_one ? one - mantissa : mantissa - one, mantissa + one,
                                      fraction_words, atanh_error);
  const Fixed log_u = add(half_log, half_log);
  const FixedLn2 ln2 = natural_log_of_two(fraction_words);
  const auto steps = static_cast<Word>(std::abs(k));
  const Fixed k_ln2 = multiply(ln2.value, steps);
  const Word error = 2 * atanh_error + steps * ln2.error + 2;

  // ln x = k ln 2 + ln u.
  const bool negative_k = k < 0;
  FixedLog log{below_one, Fixed(fraction_words), units(error, fraction_words)};
  if (k == 0 || negative_k == below_one) {
    log.magnitude = add(k_ln2, log_u);
  } else if (less(log_u, k_ln2)) {
    log.magnitude = subtract(k_ln2, log_u);
    log.negative = negative_k;
  } else {
    log.magnitude = subtract(log_u, k_ln2);
  }
  return log;
}

// nearest_double reads 53 bits and a rounding bit below the leading one, so
// the leading bit must stand at least that far above the unit; 64 is ample.
constexpr int LeadingBitAtLeast = 64;

bool roundable(const Fixed& a) {
  for (int i = a.size() * 64 - 1; i >= LeadingBitAtLeast; --i) {
    if (bit(a, i)) return true;
  }
  return false;
}

}  // namespace

std::optional<double> exact_natural_log(double x, int fraction_words) {
  const FixedLog log = evaluate(x, fraction_words);
  const Fixed low_end =
      less(log.magnitude, log.slack) ? Fixed(fraction_words) : subtract(log.magnitude, log.slack);
  if (!roundable(low_end)) return std::nullopt;
  const double low = nearest_double(low_end);
  const double high = nearest_double(add(log.magnitude, log.slack));
  if (low != high) return std::nullopt;
  return log.negative ? -low : low;
}

double exact_natural_log(double x) {
  for (int words : {4, 8, MaxFractionWords}) {
    if (auto log = exact_natural_log(x, words)) return *log;
  }
  // Never reached for a double: 1024 bits decide what 256 did not. The
  // nearest double of the longest sum is then the best there is.
  const FixedLog log = evaluate(x, MaxFractionWords);
  const double nearest = nearest_double(log.magnitude);
  return log.negative ? -nearest : nearest;
}

}  // namespace stationdim::detail
