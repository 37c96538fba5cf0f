// natural_log is correctly rounded: against the C library's long double
// logl wherever its 64 bits decide the rounding (more than ten million
// inputs over the whole range of doubles, with the regions the estimator
// lives in sampled densely), and against the hard cases of
// natural_log_cases.txt, whose references come from mpmath. The exact path
// in fixed point is held to the same answers at every precision.
#include "stationdim/natural_log.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "exact_log.h"
#include "natural_logs.h"

namespace stationdim {
namespace {

// ln x correctly rounded where logl, within a few of its own ulps, tells
// which double is nearest; nothing where it cannot.
std::optional<double> rounded_by_logl(double x) {
  const long double exact = logl(static_cast<long double>(x));
  const double nearest = static_cast<double>(exact);
  if (exact == 0.0L) return nearest;
  // The midpoint on the side of nearest that exact lies.
  const double other =
      exact > nearest ? std::nextafter(nearest, HUGE_VAL) : std::nextafter(nearest, -HUGE_VAL);
  const long double midpoint = (static_cast<long double>(nearest) + other) / 2;
  const long double margin = fabsl(exact) * 0x1p-61L;  // four ulps of long double
  if (fabsl(exact - midpoint) <= margin) return std::nullopt;
  return nearest;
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

TEST(NaturalLogAccuracy, CorrectlyRoundedWhereverLongDoubleDecides) {
  std::mt19937_64 random(20261222);
  long inputs = 0, decided = 0;
  auto check = [&](double x) {
    ++inputs;
    const auto reference = rounded_by_logl(x);
    if (!reference) return;
    ++decided;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(natural_log(x)),
              std::bit_cast<std::uint64_t>(*reference))
        << std::hexfloat << x;
  };
  for (const Region& region : regions()) {
    for (int i = 0; i < region.count; ++i) check(region.draw(random));
  }
  // The intervals k of every estimate, and the integers beyond them.
  for (int k = 1; k <= 1'000'000; ++k) check(static_cast<double>(k));
  std::cout << "natural_log: correctly rounded on " << decided << " of " << inputs
            << " inputs where logl decides\n";
  EXPECT_GE(decided, 10'000'000);
  EXPECT_GE(decided, inputs - inputs / 100);
}

struct HardCase {
  double x, log;
  std::string line;
};

std::vector<HardCase> hard_cases() {
  std::ifstream file(HARD_CASES);
  std::vector<HardCase> cases;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string x, log;
    fields >> x >> log;
    cases.push_back({std::strtod(x.c_str(), nullptr), std::strtod(log.c_str(), nullptr), line});
  }
  return cases;
}

// Every path gives the hard cases' references: the estimate where it
// decides, and the exact path, which most of them need, at every precision.
TEST(NaturalLogAccuracy, HardCasesOnEveryPath) {
  const std::vector<HardCase> cases = hard_cases();
  ASSERT_GE(cases.size(), 30u);
  std::vector<double> inputs;
  int undecided = 0;
  for (const HardCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(natural_log(c.x), c.log);
    const detail::LogEstimate estimate = detail::natural_log_estimate(c.x);
    if (estimate.decided) {
      EXPECT_EQ(estimate.high, c.log);
    } else {
      ++undecided;
    }
    for (int words : {4, 8, 16}) EXPECT_EQ(detail::exact_natural_log(c.x, words), c.log) << words;
    inputs.push_back(c.x);
  }
  EXPECT_GE(undecided, 20);
  for (auto set : {detail::InstructionSet::Sse2, detail::InstructionSet::Avx2}) {
    if (!detail::processor_has(set)) continue;
    // Behind 0 to 3 ones, each case takes every lane of a register.
    for (std::size_t shift = 0; shift < 4; ++shift) {
      std::vector<double> shifted(shift, 1.0);
      shifted.insert(shifted.end(), inputs.begin(), inputs.end());
      std::vector<double> logs(shifted.size());
      detail::natural_logs(set, shifted.data(), shifted.size(), logs.data());
      for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(logs[shift + i], cases[i].log) << cases[i].line << ", shift " << shift;
    }
  }
}

// The exact path's error bounds are honest: at every precision, even one
// too short to decide most inputs, what it decides is the correctly rounded
// logarithm the estimate decided.
TEST(NaturalLogAccuracy, ExactPathAgreesAtEveryPrecision) {
  std::mt19937_64 random(20270102);
  int decided_short = 0;
  for (const Region& region : regions()) {
    for (int i = 0; i < 400; ++i) {
      const double x = region.draw(random);
      const detail::LogEstimate estimate = detail::natural_log_estimate(x);
      if (!estimate.decided || x == 1.0) continue;
      for (int words = 1; words <= 16; ++words) {
        const auto exact = detail::exact_natural_log(x, words);
        if (words >= 4) {
          ASSERT_TRUE(exact.has_value()) << std::hexfloat << x << " " << words;
        }
        if (!exact) continue;
        if (words < 3) ++decided_short;
        ASSERT_EQ(*exact, estimate.high) << std::hexfloat << x << " " << words;
      }
    }
  }
  EXPECT_GT(decided_short, 100);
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
  EXPECT_EQ(natural_log(std::numeric_limits<double>::denorm_min()), -0x1.74385446d71c3p+9);
  EXPECT_EQ(natural_log(std::numeric_limits<double>::max()), 0x1.62e42fefa39efp+9);
  EXPECT_EQ(natural_log(std::numeric_limits<double>::min()), -0x1.6232bdd7abcd2p+9);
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
