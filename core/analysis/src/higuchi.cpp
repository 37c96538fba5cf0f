#include "stationdim/higuchi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "curve_lengths.h"
#include "natural_logs.h"
#include "stationdim/natural_log.h"
#include "stationdim/number_text.h"

namespace stationdim {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// kmax as the estimator uses it: lowered to N/2 - 1, truncated toward zero,
// when 2 kmax > N; never below 0.
int settle_kmax(int samples, int kmax, bool& lowered) {
  // The long factor keeps 2 kmax from overflowing where long is wider than int. With 10 samples a
  // kmax of 5 stays, while 6 becomes 10 / 2 - 1 = 4; 9 samples give 3.5, cut to 3.
  lowered = 2L * kmax > samples;
  if (lowered) kmax = static_cast<int>(samples * 0.5 - 1.0);
  return kmax < 0 ? 0 : kmax;
}

// ln k for the intervals that every estimate uses, with the running sums
// of ln k and (ln k)^2 from k = 1, added in ascending order of k: the part
// of a fit that its curve does not change.
struct IntervalLogs {
  static constexpr std::size_t Count = DefaultKmax;
  std::array<double, Count + 1> log{}, sum{}, sum_of_squares{};  // at k; over 1 .. k
};

const IntervalLogs& interval_logs() {
  static const IntervalLogs table = [] {
    IntervalLogs logs;
    for (std::size_t k = 1; k <= IntervalLogs::Count; ++k) {
      const double a = natural_log(static_cast<double>(k));
      logs.log[k] = a;
      logs.sum[k] = logs.sum[k - 1] + a;
      logs.sum_of_squares[k] = logs.sum_of_squares[k - 1] + a * a;
    }
    return logs;
  }();
  return table;
}

// ln k, from the table where it has it.
double interval_log(const IntervalLogs& table, std::size_t k) {
  return k <= IntervalLogs::Count ? table.log[k] : natural_log(static_cast<double>(k));
}

double interval_log(std::size_t k) { return interval_log(interval_logs(), k); }

// The sums of the least-squares fit of b = ln y(k) against a = ln k, each
// added in ascending order of k.
struct FitSums {
  double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;  // sum of a, a a, a b, b
  double points = 0.0;
  double q = 0.0;  // points s2 - s1 s1

  double slope() const { return (points * s3 - s1 * s4) / q; }
};

FitSums fit_sums(std::span<const double> curve) {
  FitSums sums;
  const IntervalLogs& table = interval_logs();
  // The sums of a over the intervals the table has are its own, the same
  // bits as added here; the intervals past them add theirs in turn.
  const std::size_t tabled = std::min(curve.size(), IntervalLogs::Count);
  sums.s1 = table.sum[tabled];
  sums.s2 = table.sum_of_squares[tabled];
  // The logarithms a chunk at a time, side by side.
  constexpr std::size_t Chunk = 32;
  double logs[Chunk];
  for (std::size_t from = 0; from < curve.size(); from += Chunk) {
    const std::size_t count = std::min(Chunk, curve.size() - from);
    detail::natural_logs(detail::widest_instruction_set(), curve.data() + from, count, logs);
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t k = from + i + 1;
      const double a = interval_log(table, k);
      const double b = logs[i];
      if (k > tabled) {
        sums.s1 += a;
        sums.s2 += a * a;
      }
      sums.s3 += a * b;
      sums.s4 += b;
    }
  }
  sums.points = static_cast<double>(curve.size());
  sums.q = sums.points * sums.s2 - sums.s1 * sums.s1;
  return sums;
}

// The least-squares slope of ln y(k) against ln k, k = 1 .. kmax.
double fitted_slope(std::span<const double> curve) { return fit_sums(curve).slope(); }

// L(k) for k = 1 .. kmax into `lengths`, over the valid pairs where a
// series with gaps has a missing sample; returns the missing samples.
int measure_lengths(std::span<const double> series, std::size_t kmax, NanSamples nan,
                    double* lengths) {
  const detail::InstructionSet set = detail::widest_instruction_set();
  if (nan == NanSamples::Values) {
    detail::curve_lengths(set, series, kmax, lengths);
    return 0;
  }
  // Kept on the thread, as a batch estimates many series.
  thread_local detail::ValidPairs pairs;
  const std::size_t missing = pairs.mark(set, series, kmax);
  if (missing == 0) {
    detail::curve_lengths(set, series, kmax, lengths);
  } else {
    pairs.count(set);
    detail::gap_curve_lengths(set, series, pairs, kmax, lengths);
  }
  return static_cast<int>(missing);
}

// The first interval with a length of 0 or without a length; 0 for none.
int first_undefined_interval(const HiguchiEstimate& estimate) {
  int first = 0;
  for (int k :
       {estimate.zero_length_interval, estimate.empty_interval, estimate.unmeasured_interval}) {
    if (k != 0 && (first == 0 || k < first)) first = k;
  }
  return first;
}

}  // namespace

HiguchiEstimate higuchi_dimension(std::span<const double> series, int& kmax,
                                  std::vector<double>& curve, NanSamples nan) {
  HiguchiEstimate estimate;
  estimate.kmax_asked = kmax;
  // A series longer than an int can count has no estimate, never a shorter one.
  if (series.size() > MaxSamples) {
    estimate.status = EstimateStatus::TooManySamples;
    estimate.samples = static_cast<int>(MaxSamples);
    estimate.dimension = NaN;
    curve.clear();
    kmax = 0;
    return estimate;
  }
  estimate.samples = static_cast<int>(series.size());
  kmax = settle_kmax(estimate.samples, kmax, estimate.kmax_lowered);

  curve.assign(static_cast<std::size_t>(kmax), 0.0);
  estimate.missing = measure_lengths(series, static_cast<std::size_t>(kmax), nan, curve.data());
  for (int k = 1; k <= kmax; ++k) {
    const double length = curve[static_cast<std::size_t>(k - 1)];
    if (nan == NanSamples::Gaps && length != length) {
      // No valid pair: the interval has no length.
      if (estimate.empty_interval == 0) estimate.empty_interval = k;
    } else if (length == 0.0) {
      curve[static_cast<std::size_t>(k - 1)] = std::numeric_limits<double>::infinity();
      if (estimate.zero_length_interval == 0) estimate.zero_length_interval = k;
    } else {
      const double y = 1.0 / length;
      curve[static_cast<std::size_t>(k - 1)] = y;
      if (std::isinf(y) && estimate.unmeasured_interval == 0) estimate.unmeasured_interval = k;
    }
  }

  if (kmax <= 1) {
    estimate.status = EstimateStatus::TooFewSamples;
  } else if (estimate.empty_interval != 0) {
    estimate.status = EstimateStatus::NoValidPair;
  } else if (estimate.zero_length_interval != 0) {
    estimate.status = EstimateStatus::ZeroCurveLength;
  } else if (estimate.unmeasured_interval != 0) {
    estimate.status = EstimateStatus::TooSmallToMeasure;
  }
  estimate.dimension = estimate.defined() ? fitted_slope(curve) : NaN;
  return estimate;
}

LineFit fit_line(std::span<const double> curve) {
  const FitSums sums = fit_sums(curve);
  const double kmax = sums.points, q = sums.q;
  LineFit fit;
  fit.slope = sums.slope();
  fit.intercept = (sums.s4 - fit.slope * sums.s1) / kmax;
  // The residuals about the line, and the spread of ln y(k) about its mean.
  double residual = 0.0, spread = 0.0;
  const double mean = sums.s4 / kmax;
  for (std::size_t i = 0; i < curve.size(); ++i) {
    const double b = natural_log(curve[i]);
    const double r = b - (fit.intercept + fit.slope * interval_log(i + 1));
    residual += r * r;
    spread += (b - mean) * (b - mean);
  }
  // The slope's variance is the residual variance over the squared spread of ln k, which is q /
  // kmax. Two points leave no degrees of freedom, hence the NaN.
  fit.slope_error = curve.size() > 2 ? std::sqrt(residual / (kmax - 2.0) * kmax / q) : NaN;
  fit.r_squared = spread > 0.0 ? 1.0 - residual / spread : NaN;
  return fit;
}

LineFit fit_estimate(const HiguchiEstimate& estimate, std::span<const double> curve) {
  return estimate.defined() ? fit_line(curve) : LineFit{NaN, NaN, NaN, NaN};
}

std::vector<double> scan_dimensions(const HiguchiEstimate& estimate,
                                    std::span<const double> curve) {
  std::vector<double> dimensions;
  const int zero = first_undefined_interval(estimate);
  for (std::size_t k = 2; k <= curve.size(); ++k) {
    const bool defined = zero == 0 || static_cast<std::size_t>(zero) > k;
    dimensions.push_back(defined ? fitted_slope(curve.first(k)) : NaN);
  }
  return dimensions;
}

void higuchi_lengths(std::span<const double> series, int kmax, std::vector<double>& lengths,
                     NanSamples nan) {
  lengths.assign(static_cast<std::size_t>(std::max(kmax, 0)), 0.0);
  measure_lengths(series, lengths.size(), nan, lengths.data());
}

// A slope needs a settled kmax of at least 2. Asked for 2, four samples are enough; asked for 3 or
// more, five samples would lower it to 1, while six leave at least 2.
int fewest_samples(int kmax) { return kmax >= 2 && 2 * kmax < 6 ? 2 * kmax : 6; }

std::string undefined_reason(const HiguchiEstimate& estimate, std::string_view samples) {
  std::string reason = "dimension undefined: ";
  if (estimate.status == EstimateStatus::TooFewSamples) {
    reason += "too few ";
    reason += samples;
    reason += " (" + std::to_string(estimate.samples) + ", at least " +
              std::to_string(fewest_samples(estimate.kmax_asked)) + " needed)";
  } else if (estimate.status == EstimateStatus::TooSmallToMeasure) {
    reason += "values too small to measure (1/L(k) beyond the doubles at interval " +
              std::to_string(estimate.unmeasured_interval) + ")";
  } else if (estimate.status == EstimateStatus::NoValidPair) {
    reason += "no pair of valid samples at interval " + std::to_string(estimate.empty_interval) +
              " (" + std::to_string(estimate.missing) + " of " + std::to_string(estimate.samples) +
              " missing)";
  } else if (estimate.status == EstimateStatus::TooManySamples) {
    reason += "more than " + std::to_string(MaxSamples) + " ";
    reason += samples;
    reason += ", the most the estimator counts";
  } else {
    std::string k = std::to_string(estimate.zero_length_interval);
    reason += estimate.zero_length_interval == 1 ? std::string("constant series")
                                                 : "series repeats with period " + k;
    reason += " (zero curve length at interval " + k + ")";
  }
  return reason;
}

std::string curve_file_text(std::span<const double> curve) {
  std::string text;
  for (std::size_t i = 0; i < curve.size(); ++i) {
    text += std::to_string(i + 1);
    text += ' ';
    append_number(text, curve[i]);
    text += '\n';
  }
  return text;
}

}  // namespace stationdim
