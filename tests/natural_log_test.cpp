// natural_log against the C library's long double logl, rounded from 64 bits
// of mantissa: more than ten million inputs over the whole range of doubles,
// with the regions the estimator lives in (near 1, the intervals k, the range
// of 1/L(k)) sampled densely. The worst error is printed in ulps.
#include "stationdim/natural_log.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "natural_logs.h"

namespace stationdim {
namespace {

// The error of natural_log(x) in units in the last place of the exact result.
double error_in_ulps(double x) {
  const long double exact = logl(static_cast<long double>(x));
  const long double ours = natural_log(x);
  if (exact == 0.0L) return ours == 0.0L ? 0.0 : std::numeric_limits<double>::infinity();
  int exponent = 0;
  (void)std::frexp(static_cast<double>(exact), &exponent);
  return static_cast<double>(fabsl(ours - exact) / std::ldexp(1.0L, exponent - 53));
}

struct Region {
  std::string name;
  int count;
  std::function<double(std::mt19937_64&)> draw;
};

// The regions the inputs are drawn from.
std::vector<Region> regions() {
  auto unit = [](std::mt19937_64& r) {
    return std::uniform_real_distribution<double>(0.0, 1.0)(r);
  };
  return {
      // Every positive finite bit pattern is as likely: every exponent, subnormals included.
      {"any positive double", 3'000'000,
       [](std::mt19937_64& r) { return std::bit_cast<double>((r() >> 1) % 0x7ff0000000000000); }},
      {"subnormals", 500'000,
       [](std::mt19937_64& r) { return std::bit_cast<double>(r() % 0x000fffffffffffff + 1); }},
      {"[1/2, 2)", 2'000'000, [=](std::mt19937_64& r) { return 0.5 + 1.5 * unit(r); }},
      {"1 + d, |d| < 2^-10 to 2^-50", 2'000'000,
       [=](std::mt19937_64& r) {
         const double d = std::ldexp(unit(r), -10 - static_cast<int>(r() % 41));
         return (r() & 1) != 0 ? 1.0 + d : 1.0 - d;
       }},
      {"1/L(k): 1e-6 to 1e6", 2'500'000,
       [=](std::mt19937_64& r) { return std::exp((unit(r) - 0.5) * 2.0 * std::log(1e6)); }},
  };
}

TEST(NaturalLogAccuracy, WithinOneUlpOverTheWholeRange) {
  std::mt19937_64 random(20261222);
  double worst = 0.0;
  double worst_at = 0.0;
  long inputs = 0;
  auto check = [&](double x) {
    const double error = error_in_ulps(x);
    if (error > worst) {
      worst = error;
      worst_at = x;
    }
    ++inputs;
  };
  for (const Region& region : regions()) {
    for (int i = 0; i < region.count; ++i) check(region.draw(random));
  }
  // The intervals k of every estimate, and the integers beyond them.
  for (int k = 1; k <= 1'000'000; ++k) check(static_cast<double>(k));
  std::cout << "natural_log: worst error " << worst << " ulp at " << std::hexfloat << worst_at
            << std::defaultfloat << " over " << inputs << " inputs\n";
  EXPECT_LT(worst, 1.0) << std::hexfloat << worst_at;
  EXPECT_GE(inputs, 10'000'000);
}

TEST(NaturalLog, SpecialValuesAndExactResults) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(natural_log(1.0), 0.0);
  EXPECT_FALSE(std::signbit(natural_log(1.0)));
  EXPECT_EQ(natural_log(2.0), 0x1.62e42fefa39efp-1);  // ln 2 correctly rounded
  EXPECT_EQ(natural_log(0.0), -Inf);
  EXPECT_EQ(natural_log(-0.0), -Inf);
  EXPECT_EQ(natural_log(Inf), Inf);
  EXPECT_TRUE(std::isnan(natural_log(-1.0)));
  EXPECT_TRUE(std::isnan(natural_log(-Inf)));
  EXPECT_TRUE(std::isnan(natural_log(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(natural_log(-std::numeric_limits<double>::denorm_min())));
  EXPECT_LT(error_in_ulps(std::numeric_limits<double>::denorm_min()), 1.0);
  EXPECT_LT(error_in_ulps(std::numeric_limits<double>::max()), 1.0);
  EXPECT_LT(error_in_ulps(std::numeric_limits<double>::min()), 1.0);
}

// Many logarithms at once, on every instruction set the processor has, have
// the bits of natural_log, with the values it takes apart mixed in anywhere.
TEST(NaturalLog, EveryInstructionSetGivesItsBits) {
  using detail::InstructionSet;
  constexpr double Inf = std::numeric_limits<double>::infinity();
  const double apart[] = {0.0,
                          -0.0,
                          -1.0,
                          Inf,
                          -Inf,
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::max()};
  std::mt19937_64 random(20261223);
  std::vector<double> x;
  for (const Region& region : regions()) {
    for (int i = 0; i < region.count / 10; ++i) {
      x.push_back(random() % 64 == 0 ? apart[random() % std::size(apart)] : region.draw(random));
    }
  }
  for (InstructionSet set :
       {InstructionSet::Portable, InstructionSet::Sse2, InstructionSet::Avx2}) {
    if (!detail::processor_has(set)) continue;
    // Lengths that leave each remainder of four.
    for (std::size_t count : {x.size(), x.size() - 1, x.size() - 2, x.size() - 3}) {
      std::vector<double> logs(count);
      detail::natural_logs(set, x.data(), count, logs.data());
      for (std::size_t i = 0; i < count; ++i) {
        ASSERT_EQ(std::bit_cast<std::uint64_t>(logs[i]),
                  std::bit_cast<std::uint64_t>(natural_log(x[i])))
            << "set " << static_cast<int>(set) << " at " << std::hexfloat << x[i];
      }
    }
  }
}

}  // namespace
}  // namespace stationdim
