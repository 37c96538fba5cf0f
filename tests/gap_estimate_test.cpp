// The estimator on series with gaps (core/analysis: higuchi.cpp,
// curve_lengths.cpp, valid_pairs.cpp): NaN marks a missing sample, which
// keeps its place, and L(k) is taken over the pairs of two valid samples.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "curve_lengths.h"
#include "instruction_sets.h"
#include "stationdim/higuchi.h"
#include "stationdim/run_estimate.h"
#include "stationdim/value_rule.h"
#include "support/fixtures.h"

namespace stationdim {
namespace {

constexpr double Gap = std::numeric_limits<double>::quiet_NaN();

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

struct GapResult {
  HiguchiEstimate estimate;
  int kmax = DefaultKmax;
  std::vector<double> curve;
};

GapResult estimate_with_gaps(const std::vector<double>& series, int kmax = DefaultKmax) {
  GapResult r;
  r.kmax = kmax;
  r.estimate = higuchi_dimension(series, r.kmax, r.curve, NanSamples::Gaps);
  return r;
}

// The formula taken literally, one offset at a time: of the n_m increments
// of offset m only those of two valid samples are summed (s_m, p_m of them),
// and L(k) is the mean over the c_k offsets with p_m > 0 of
// (N - 1) s_m / (p_m k), divided by k; NaN where c_k is 0.
std::vector<double> formula_lengths(const std::vector<double>& x, int kmax) {
  const int n = static_cast<int>(x.size());
  std::vector<double> lengths;
  for (int k = 1; k <= kmax; ++k) {
    double total = 0.0;
    int offsets = 0;
    for (int m = 1; m <= k; ++m) {
      double s = 0.0;
      int pairs = 0;
      for (int i = 1; i <= (n - m) / k; ++i) {
        const double later = x[static_cast<std::size_t>(m + i * k - 1)];
        const double earlier = x[static_cast<std::size_t>(m + (i - 1) * k - 1)];
        if (std::isnan(later) || std::isnan(earlier)) continue;
        s += std::fabs(later - earlier);
        ++pairs;
      }
      if (pairs == 0) continue;
      total += static_cast<double>(n - 1) * s / static_cast<double>(pairs * k);
      ++offsets;
    }
    lengths.push_back(offsets == 0 ? Gap : total / static_cast<double>(offsets * k));
  }
  return lengths;
}

// Gaps one at a time with probability `share`, or in blocks of 10 to 30.
void make_gaps(std::vector<double>& series, double share, bool blocks, std::mt19937_64& random) {
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  if (!blocks) {
    for (double& v : series) {
      if (uniform(random) < share) v = Gap;
    }
    return;
  }
  std::uniform_int_distribution<std::size_t> length(10, 30), start(0, series.size() - 1);
  const auto wanted = static_cast<std::size_t>(share * static_cast<double>(series.size()));
  std::size_t missing = 0;
  while (missing < wanted) {
    const std::size_t from = start(random), to = std::min(series.size(), from + length(random));
    for (std::size_t j = from; j < to && missing < wanted; ++j) {
      if (!std::isnan(series[j])) ++missing;
      series[j] = Gap;
    }
  }
}

TEST(GapEstimate, WorkedByHandOnShortSeries) {
  // N = 8, kmax 3. Interval 1 keeps 5 of its 7 increments (s = 14); interval
  // 2's offsets keep 3 (s = 4) and 2 (s = 3); interval 3's keep 2 (s = 6),
  // 1 (s = 4) and 1 (s = 4).
  GapResult r = estimate_with_gaps({1, Gap, 2, 5, 4, 6, 3, 8});
  ASSERT_EQ(r.kmax, 3);
  EXPECT_TRUE(r.estimate.defined());
  EXPECT_EQ(r.estimate.missing, 1);
  EXPECT_EQ(r.estimate.samples, 8);
  const double lengths[] = {(7.0 * 14 / 5) / 1, (7.0 * 4 / 6 + 7.0 * 3 / 4) / 4,
                            (7.0 * 6 / 6 + 7.0 * 4 / 3 + 7.0 * 4 / 3) / 9};
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(bits(r.curve[k]), bits(1.0 / lengths[k])) << k;

  // Offset 2 of interval 2 has no valid pair, so L(2) is its one other
  // offset's term over c_k k = 2: (9 * 7 / (4 * 2)) / 2.
  r = estimate_with_gaps({1, Gap, 3, Gap, 2, Gap, 5, Gap, 4, 6});
  ASSERT_EQ(r.kmax, 4);
  EXPECT_EQ(bits(r.curve[1]), bits(1.0 / ((9.0 * 7 / 8) / 2)));
}

TEST(GapEstimate, WithoutAMissingSampleItIsTheEstimateBitForBit) {
  std::mt19937_64 random(20270102);
  std::normal_distribution<double> step(0.0, 1.0);
  for (const auto& [n, kmax] : std::vector<std::pair<int, int>>{
           {6, 30}, {13, 30}, {59, 30}, {60, 30}, {365, 30}, {366, 30}, {1000, 40}, {100, 12}}) {
    std::vector<double> series(static_cast<std::size_t>(n));
    double walk = 0.0;
    for (double& v : series) v = walk += step(random);
    int kmax_values = kmax, kmax_gaps = kmax;
    std::vector<double> curve_values, curve_gaps;
    const HiguchiEstimate values = higuchi_dimension(series, kmax_values, curve_values);
    const HiguchiEstimate gaps = higuchi_dimension(series, kmax_gaps, curve_gaps, NanSamples::Gaps);
    SCOPED_TRACE(n);
    EXPECT_EQ(bits(values.dimension), bits(gaps.dimension));
    EXPECT_EQ(curve_values, curve_gaps);
    EXPECT_EQ(kmax_values, kmax_gaps);
  }
}

// A year run under the rule of gaps (run_estimate.cpp): a run whose every
// value is valid is estimated without the look for gaps, one with a gap or
// with a value no finite limit holds through it, each with the bits and
// the count of missing samples of the estimator taking NaN as gaps.
TEST(GapEstimate, AYearRunUnderTheGapRuleHasTheBitsOfTheGapEstimate) {
  constexpr double Infinity = std::numeric_limits<double>::infinity();
  std::vector<double> walk(365);
  double at = 0.0;
  std::mt19937_64 random(365);
  std::normal_distribution<double> step(0.0, 1.0);
  for (double& v : walk) v = at += step(random);
  struct Case {
    const char* what;
    double limit;
    std::size_t changed;  // the first of two samples set to `value`
    double value;
    int missing;
  };
  const Case cases[] = {
      {"every value valid", ValueLimit, 0, walk[0], 0},
      {"values beyond the limit", ValueLimit, 100, 5000.0, 2},
      // Two infinities side by side: their difference is NaN, a gap's term.
      {"infinities under no limit", Infinity, 100, Infinity, 0},
      {"NaN under no limit", Infinity, 200, Gap, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ValueRule rule;
    rule.gaps = true;
    rule.limit = c.limit;
    std::vector<double> raw = walk;
    raw[c.changed] = raw[c.changed + 1] = c.value;
    RunSeries series;
    apply_value_rule(rule, raw, series);
    std::vector<double> curve;
    const RunEstimate run = estimate_run(rule, series, series.values, DefaultKmax, false, curve);
    const GapResult expected = estimate_with_gaps(series.values);
    EXPECT_EQ(run.estimate.missing, c.missing);
    EXPECT_EQ(run.estimate.missing, expected.estimate.missing);
    EXPECT_EQ(run.estimate.status, expected.estimate.status);
    EXPECT_EQ(bits(run.estimate.dimension), bits(expected.estimate.dimension));
    ASSERT_EQ(curve.size(), expected.curve.size());
    for (std::size_t k = 0; k < curve.size(); ++k)
      EXPECT_EQ(bits(curve[k]), bits(expected.curve[k]));
  }
}

// Every instruction set against the formula taken literally, bit for bit, on
// lengths and intervals about each edge of the blocks and of the code, with
// gaps scattered and in blocks.
TEST(GapEstimate, CurveLengthsOfEveryInstructionSetHaveTheBitsOfTheFormula) {
  using detail::InstructionSet;
  std::mt19937_64 random(20270103);
  std::uniform_real_distribution<double> value(-1000.0, 1000.0);
  for (std::size_t n : {7, 8, 24, 25, 36, 37, 64, 65, 100, 365, 366, 1001}) {
    for (double share : {0.01, 0.05, 0.2, 0.6}) {
      for (bool blocks : {false, true}) {
        std::vector<double> series(n);
        for (double& v : series) v = value(random);
        make_gaps(series, share, blocks && n > 30, random);
        for (std::size_t kmax : {2, 3, 5, 12, 13, 30, 32, 33, 40}) {
          if (2 * kmax > n) continue;
          const std::vector<double> expected = formula_lengths(series, static_cast<int>(kmax));
          for (InstructionSet set :
               {InstructionSet::Portable, InstructionSet::Sse2, InstructionSet::Avx2}) {
            if (!detail::processor_has(set)) continue;
            detail::ValidPairs pairs;
            pairs.mark(set, series, kmax);
            pairs.count(set);
            std::vector<double> lengths(kmax);
            detail::gap_curve_lengths(set, series, pairs, kmax, lengths.data());
            for (std::size_t k = 1; k <= kmax; ++k) {
              ASSERT_EQ(bits(lengths[k - 1]), bits(expected[k - 1]))
                  << "set " << static_cast<int>(set) << ", n " << n << ", share " << share
                  << ", blocks " << blocks << ", kmax " << kmax << ", k " << k;
            }
          }
        }
      }
    }
  }
}

TEST(GapEstimate, UndefinedWhereAnIntervalHasNoValidPair) {
  std::vector<double> alternate;
  for (int j = 1; j <= 12; ++j) alternate.push_back(j % 2 == 1 ? j : Gap);
  // Valid samples never 3 apart: 0-2, 6-8 and 12-14.
  std::vector<double> no_three(15, Gap);
  for (std::size_t j : {0, 1, 2, 6, 7, 8, 12, 13, 14}) no_three[j] = static_cast<double>(j * j);
  std::vector<double> constant(40, 2.5);
  constant[3] = constant[17] = Gap;
  const struct {
    std::vector<double> series;
    EstimateStatus status;
    std::string reason;
  } cases[] = {
      {alternate, EstimateStatus::NoValidPair,
       "dimension undefined: no pair of valid samples at interval 1 (6 of 12 missing)"},
      {no_three, EstimateStatus::NoValidPair,
       "dimension undefined: no pair of valid samples at interval 3 (6 of 15 missing)"},
      {std::vector<double>(10, Gap), EstimateStatus::NoValidPair,
       "dimension undefined: no pair of valid samples at interval 1 (10 of 10 missing)"},
      {{1, Gap, 3, 4, 5},
       EstimateStatus::TooFewSamples,
       "dimension undefined: too few records (5, at least 6 needed)"},
      {constant, EstimateStatus::ZeroCurveLength,
       "dimension undefined: constant series (zero curve length at interval 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    GapResult r = estimate_with_gaps(c.series);
    EXPECT_TRUE(std::isnan(r.estimate.dimension));
    EXPECT_EQ(r.estimate.status, c.status);
    EXPECT_EQ(undefined_reason(r.estimate, "records"), c.reason);
  }
  // The interval without a pair has no point on the curve, and no kmax
  // from it on gives a dimension.
  GapResult r = estimate_with_gaps(no_three);
  ASSERT_EQ(r.curve.size(), 6u);
  EXPECT_TRUE(std::isnan(r.curve[2]));
  const std::vector<double> scan = scan_dimensions(r.estimate, r.curve);
  EXPECT_FALSE(std::isnan(scan[0]));
  EXPECT_TRUE(std::isnan(scan[1]));
}

// Fractional Gaussian noise of Hurst exponent h, exactly, by the Cholesky
// factor of its covariance; its running sum is fractional Brownian motion.
class FractionalBrownianMotion {
 public:
  FractionalBrownianMotion(std::size_t n, double h) : n_(n), factor_(n * n, 0.0) {
    auto covariance = [h](double lag) {
      return 0.5 * (std::pow(std::fabs(lag + 1), 2 * h) - 2 * std::pow(std::fabs(lag), 2 * h) +
                    std::pow(std::fabs(lag - 1), 2 * h));
    };
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j <= i; ++j) {
        double sum = covariance(static_cast<double>(i) - static_cast<double>(j));
        for (std::size_t p = 0; p < j; ++p) sum -= factor_[i * n + p] * factor_[j * n + p];
        factor_[i * n + j] = i == j ? std::sqrt(sum) : sum / factor_[j * n + j];
      }
    }
  }

  std::vector<double> path(std::mt19937_64& random) const {
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<double> noise(n_), path(n_);
    for (double& z : noise) z = normal(random);
    double level = 0.0;
    for (std::size_t i = 0; i < n_; ++i) {
      double step = 0.0;
      for (std::size_t p = 0; p <= i; ++p) step += factor_[i * n_ + p] * noise[p];
      path[i] = level += step;
    }
    return path;
  }

 private:
  std::size_t n_;
  std::vector<double> factor_;
};

// Years of fractional Brownian motion with a fifth of their days missing,
// scattered or in blocks: the mean of (gaps' dimension - whole year's
// dimension) stays under 0.005. (On 2,000 years each it lies within 0.0026.)
TEST(GapEstimate, FractionalBrownianYearsWithAFifthMissingKeepTheirDimension) {
  std::mt19937_64 random(365020);
  constexpr int Years = 500;
  for (double h : {0.3, 0.5, 0.7}) {
    const FractionalBrownianMotion motion(365, h);
    double bias[2] = {0.0, 0.0};
    for (int year = 0; year < Years; ++year) {
      const std::vector<double> whole = motion.path(random);
      int kmax = DefaultKmax;
      std::vector<double> curve;
      const double dimension = higuchi_dimension(whole, kmax, curve).dimension;
      for (bool blocks : {false, true}) {
        std::vector<double> series = whole;
        make_gaps(series, 0.2, blocks, random);
        bias[blocks] += estimate_with_gaps(series).estimate.dimension - dimension;
      }
    }
    EXPECT_LT(std::fabs(bias[0] / Years), 0.005) << "H " << h << ", scattered";
    EXPECT_LT(std::fabs(bias[1] / Years), 0.005) << "H " << h << ", in blocks";
  }
}

}  // namespace
}  // namespace stationdim
