/*
 * Tests the estimator inside the process, from small series worked by hand to random ones compared
 * bit for bit with a literal reference. higuchi_dimension takes kmax by reference and may lower
 * it, and it fills the curve with 1/L(k), so most tests keep the estimate, the kmax used and the
 * curve together in a Result. The curve lengths are also computed directly with each instruction
 * set the processor has, without the step that settles kmax. The last tests check that CurveFile
 * writes only its latest curve and that the environment can narrow the instruction set.
 */
#include "stationdim/higuchi.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "curve_lengths.h"
#include "instruction_sets.h"
#include "stationdim/natural_log.h"
#include "stationdim/number_text.h"
#include "stationdim/program/curve_file.h"
#include "support/fixtures.h"

namespace stationdim {
namespace {

// kmax goes both ways: before the call it is the one asked for, after it the one used. The curve
// then has one entry per interval, with interval k at index k - 1.
struct Result {
  HiguchiEstimate estimate;
  int kmax = DefaultKmax;
  std::vector<double> curve;
};

Result estimate(const std::vector<double>& series) {
  Result r;
  r.estimate = higuchi_dimension(series, r.kmax, r.curve);
  return r;
}

using fixture::straight_line;

TEST(Higuchi, ShortSeriesOfThePaperExample) {
  // Worked by hand: the steps 2, 1, 3, 1, 2 give L(1) = 9. At interval 2 both starting points sum
  // to 3, and 3 * 5/4 / 2 = 1.875. With two points the fit is the line through them, so the
  // dimension is log2(9 / 1.875) = log2(4.8).
  Result r = estimate({1, 3, 2, 5, 4, 6});
  EXPECT_TRUE(r.estimate.kmax_lowered);
  EXPECT_EQ(r.kmax, 2);
  EXPECT_EQ(r.curve, (std::vector<double>{1.0 / 9, 1.0 / 1.875}));
  EXPECT_EQ(curve_file_text(r.curve), "1 0.111111\n2 0.533333\n");
  EXPECT_DOUBLE_EQ(r.estimate.dimension, std::log2(4.8));
  EXPECT_EQ(format_number(r.estimate.dimension), "2.26303");
}

TEST(Higuchi, FirstAndLastSamplesBothEnterTheSums) {
  // Only the last sample differs from the example before. L(1) grows to 13, and at interval 2 the
  // second start sums to 7 and gives 4.375, which averages with 1.875 to 3.125.
  Result r = estimate({1, 3, 2, 5, 4, 10});
  EXPECT_EQ(r.curve, (std::vector<double>{1.0 / 13, 1.0 / 3.125}));
  EXPECT_EQ(format_number(r.estimate.dimension), "2.05658");
}

TEST(Higuchi, StraightLineOfSixtyKeepsKmaxThirty) {
  // Twice 30 equals 60 and does not exceed it, so kmax stays. On a line rising by 1 per sample
  // L(k) is 59/k, so the curve is k/59, from 1/59 to 30/59, and its slope in logarithms is 1.
  Result r = estimate(straight_line(60));
  EXPECT_FALSE(r.estimate.kmax_lowered);
  EXPECT_EQ(r.kmax, 30);
  std::string text = curve_file_text(r.curve);
  EXPECT_EQ(text.substr(0, 24), "1 0.0169492\n2 0.0338983\n");
  EXPECT_TRUE(text.ends_with("\n30 0.508475\n"));
  EXPECT_EQ(format_number(r.estimate.dimension), "1");
}

TEST(Higuchi, StraightLineOfFiftyNineLowersKmaxToTwentyEight) {
  // One sample fewer crosses the limit: 59/2 - 1 = 28.5 is cut to 28, not 29, and the curve runs
  // from 1/58 to 28/58.
  Result r = estimate(straight_line(59));
  EXPECT_TRUE(r.estimate.kmax_lowered);
  EXPECT_EQ(r.kmax, 28);
  ASSERT_EQ(r.curve.size(), 28u);
  EXPECT_EQ(format_number(r.curve.front()), "0.0172414");
  EXPECT_EQ(format_number(r.curve.back()), "0.482759");
  EXPECT_EQ(format_number(r.estimate.dimension), "1");
}

TEST(Higuchi, KmaxTable) {
  // The rows lie about the limit of 60 and at the very short end. Counts of 3 and below leave no
  // interval, so kmax is 0 and the curve is empty; for no samples the formula alone would give -1,
  // yet 0 is expected.
  const struct {
    int n;
    bool lowered;
    int kmax;
  } cases[] = {{60, false, 30}, {365, false, 30}, {58, true, 28}, {59, true, 28}, {45, true, 21},
               {12, true, 5},   {13, true, 5},    {6, true, 2},   {7, true, 2},   {4, true, 1},
               {5, true, 1},    {1, true, 0},     {2, true, 0},   {3, true, 0},   {0, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    Result r = estimate(straight_line(c.n));
    EXPECT_EQ(r.estimate.kmax_lowered, c.lowered);
    EXPECT_EQ(r.kmax, c.kmax);
    EXPECT_EQ(r.curve.size(), static_cast<std::size_t>(c.kmax));
  }
}

// Values of at most 1e-310, below the smallest normal double. The 39 steps sum to at most
// 3.9e-309, so 1/L(1) is at least 2.5e308 and overflows, although the length itself is not zero.
std::vector<double> subnormal_series() {
  std::vector<double> series;
  for (int j = 0; j < 40; ++j) series.push_back((j * j * 37 % 101) * 1e-312);
  return series;
}

TEST(Higuchi, UndefinedEstimatesAreNaNWithTheirReason) {
  // The order of the reasons matters: five equal samples are reported as too few and not as
  // constant. Five samples still leave kmax 1, so their curve has one line. For the series of
  // period 2 intervals 2 and 4 are both zero, and the first is named.
  const struct {
    std::vector<double> series;
    std::string reason;
    std::optional<std::string> curve;  // the curve file's text, where it is checked
  } cases[] = {
      {{}, "dimension undefined: too few records (0, at least 6 needed)", ""},
      {{1, 2, 3}, "dimension undefined: too few records (3, at least 6 needed)", ""},
      {{1, 2, 4, 8, 16},
       "dimension undefined: too few records (5, at least 6 needed)",
       "1 0.0666667\n"},
      {{0, 0, 0, 0, 0}, "dimension undefined: too few records (5, at least 6 needed)", "1 inf\n"},
      {std::vector<double>(40, 7.5),
       "dimension undefined: constant series (zero curve length at interval 1)", std::nullopt},
      {{1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2},
       "dimension undefined: series repeats with period 2 (zero curve length at interval 2)",
       "1 0.0909091\n2 inf\n3 0.818182\n4 inf\n5 2.27273\n"},
      // Subnormal values: their curve lengths are so small that 1/L(k) is
      // beyond the doubles.
      {subnormal_series(),
       "dimension undefined: values too small to measure (1/L(k) beyond the doubles at "
       "interval 1)",
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    Result r = estimate(c.series);
    EXPECT_TRUE(std::isnan(r.estimate.dimension));
    EXPECT_FALSE(r.estimate.defined());
    EXPECT_EQ(undefined_reason(r.estimate, "records"), c.reason);
    if (c.curve) {
      EXPECT_EQ(curve_file_text(r.curve), *c.curve);
    }
  }
}

TEST(Higuchi, TheFewestSamplesFollowKmax) {
  // kmax 2 keeps 2 for 4 samples; any larger kmax needs 6 (N/2 - 1 = 2).
  const std::pair<int, int> cases[] = {{2, 4}, {3, 6}, {30, 6}, {10000, 6}};
  for (const auto& [kmax, fewest] : cases) {
    SCOPED_TRACE(kmax);
    EXPECT_EQ(fewest_samples(kmax), fewest);
    std::vector<double> series = {1, 3, 2, 5, 4, 6, 8};
    series.resize(static_cast<std::size_t>(fewest));
    // The call may lower k, so it is set to the case's kmax again before the second call.
    // Otherwise that call would start from the lowered value.
    int k = kmax;
    std::vector<double> curve;
    EXPECT_TRUE(higuchi_dimension(series, k, curve).defined());
    series.pop_back();
    k = kmax;
    const HiguchiEstimate short_one = higuchi_dimension(series, k, curve);
    EXPECT_EQ(undefined_reason(short_one, "samples"),
              "dimension undefined: too few samples (" + std::to_string(fewest - 1) +
                  ", at least " + std::to_string(fewest) + " needed)");
  }
}

TEST(Higuchi, SameBitsAsTheMethodTakenLiterally) {
  std::mt19937_64 random(20261222);
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  // Intervals beyond 32 take the estimator's general path.
  const std::pair<int, int> cases[] = {{6, 30},   {7, 30},    {13, 30},   {59, 30},
                                       {60, 30},  {61, 30},   {64, 30},   {365, 30},
                                       {366, 30}, {1000, 30}, {1000, 40}, {100, 49}};
  for (const auto& [n, kmax] : cases) {
    std::vector<double> series(static_cast<std::size_t>(n));
    for (double& v : series) v = value(random);
    Result r;
    r.kmax = kmax;
    r.estimate = higuchi_dimension(series, r.kmax, r.curve);
    std::vector<double> curve;
    // This must follow the estimate, because r.kmax now holds the kmax used and the reference has
    // to measure the same intervals.
    double expected = fixture::reference_dimension(series, r.kmax, curve);
    SCOPED_TRACE(n);
    // Comparing the bits allows no rounding difference at all, and unlike == it would also tell
    // 0.0 from -0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(r.estimate.dimension),
              std::bit_cast<std::uint64_t>(expected));
    EXPECT_EQ(r.curve, curve);
  }
}

// Every instruction set the processor has, the portable code included,
// against the method taken literally, on the same samples: each L(k) for
// lengths about each edge of the blocks and the intervals about each edge of
// the code.
TEST(Higuchi, CurveLengthsOfEveryInstructionSetHaveTheBitsOfTheMethod) {
  using detail::InstructionSet;
  std::mt19937_64 random(20261223);
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  for (std::size_t n : {2, 3, 7, 8, 9, 23, 24, 25, 35, 36, 37, 48, 64, 65, 100, 365, 366, 1001}) {
    std::vector<double> series(n);
    for (double& v : series) v = value(random);
    for (std::size_t kmax : {1, 2, 3, 4, 5, 11, 12, 13, 30, 32, 33, 40}) {
      // curve_lengths is called directly and nothing lowers kmax first, so pairs beyond half the
      // samples are left out here. With 3 samples only kmax 1 remains.
      if (2 * kmax > n) continue;
      const std::vector<double> expected =
          fixture::reference_lengths(series, static_cast<int>(kmax));
      for (InstructionSet set :
           {InstructionSet::Portable, InstructionSet::Sse2, InstructionSet::Avx2}) {
        // Running instructions that the processor lacks would end the whole test program, so such
        // a set is passed over.
        if (!detail::processor_has(set)) continue;
        std::vector<double> lengths(kmax);
        detail::curve_lengths(set, series, kmax, lengths.data());
        for (std::size_t k = 1; k <= kmax; ++k) {
          ASSERT_EQ(std::bit_cast<std::uint64_t>(lengths[k - 1]),
                    std::bit_cast<std::uint64_t>(expected[k - 1]))
              << "set " << static_cast<int>(set) << ", n " << n << ", kmax " << kmax << ", k " << k;
        }
      }
    }
  }
}

TEST(CurveFile, KeepsTheLastEstimateAndPrintsEachResult) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  fixture::ScratchConsole console;
  CurveFile curve;
  EXPECT_EQ(estimate_text(curve.estimate(straight_line(60))), "\n1");
  // The text of an estimate is its warning line, blank when there is none, and then the dimension.
  // This second estimate replaces the curve of the first, and no file exists until write() is
  // called.
  EXPECT_EQ(estimate_text(curve.estimate(std::vector<double>{1, 3, 2, 5, 4, 6})),
            std::string(KmaxMessage) + "\n2.26303");
  EXPECT_EQ(folder.files(), (std::map<std::string, std::string>{}));
  console.console.report(curve.write());
  EXPECT_EQ(folder.files(),
            (std::map<std::string, std::string>{{"higuchi.dat", "1 0.111111\n2 0.533333\n"}}));
  EXPECT_EQ(console.err(), "");
}

// The set STATIONDIM_INSTRUCTION_SET names is the one the hot loops use, no
// wider than the processor's, as a program that starts with it finds it:
// each case runs in a process of its own, started afresh.
TEST(InstructionSets, TheEnvironmentLimitsTheSetInUse) {
  using detail::InstructionSet;
  // This style runs the test program anew for each child. A plain fork would copy the parent's
  // memory, with any choice of instruction set already made there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const InstructionSet processor =
      detail::processor_has(InstructionSet::Avx2) ? InstructionSet::Avx2 : InstructionSet::Sse2;
  const struct {
    const char* name;
    InstructionSet asked;
  } cases[] = {{"portable", InstructionSet::Portable},
               {"sse2", InstructionSet::Sse2},
               {"avx2", InstructionSet::Avx2},
               {"", InstructionSet::Avx2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // std::min relies on the enumerators being ordered from narrowest to widest: avx2 asked for on
    // a processor that stops at SSE2 gives Sse2.
    const int expected = static_cast<int>(std::min(c.asked, processor));
    // The variable is set only in the child, so the environment of the other tests stays as it
    // was. The exit status carries the chosen set back as a number.
    EXPECT_EXIT(
        {
          if (*c.name != 0) ::setenv("STATIONDIM_INSTRUCTION_SET", c.name, 1);
          std::_Exit(static_cast<int>(detail::widest_instruction_set()));
        },
        testing::ExitedWithCode(expected), "");
  }
}

}  // namespace
}  // namespace stationdim
