#include "stationdim/run_estimate.h"

#include <cmath>
#include <limits>

namespace stationdim {
namespace {

// How the estimator takes NaN in `samples`. A run whose every record is
// valid under a finite limit has no gap, and no sample that is not finite:
// estimated as a series without gaps, with the same bits, it is spared the
// look for them.
NanSamples nan_samples_of(const ValueRule& rule, const RunSeries& series,
                          std::span<const double> samples) {
  const bool whole = series.valid == series.records &&
                     samples.size() == static_cast<std::size_t>(series.records) &&
                     std::isfinite(rule.limit);
  return whole ? NanSamples::Values : rule.nan_samples();
}

}  // namespace

RunEstimate estimate_run(const ValueRule& rule, const RunSeries& series,
                         std::span<const double> samples, int kmax, bool fit,
                         std::vector<double>& curve) {
  RunEstimate run;
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  run.fit = LineFit{NaN, NaN, NaN, NaN};
  run.no_estimate = run_without_estimate(rule, series);
  if (run.no_estimate) return run;
  run.kmax = kmax;
  run.estimate = higuchi_dimension(samples, run.kmax, curve, nan_samples_of(rule, series, samples));
  if (fit) run.fit = fit_estimate(run.estimate, curve);
  return run;
}

}  // namespace stationdim
