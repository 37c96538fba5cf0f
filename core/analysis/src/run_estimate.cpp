#include "stationdim/run_estimate.h"

#include <limits>

namespace stationdim {

RunEstimate estimate_run(const ValueRule& rule, const RunSeries& series,
                         std::span<const double> samples, int kmax, bool fit,
                         std::vector<double>& curve) {
  RunEstimate run;
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  run.fit = LineFit{NaN, NaN, NaN, NaN};
  run.no_estimate = run_without_estimate(rule, series);
  if (run.no_estimate) return run;
  run.kmax = kmax;
  run.estimate = higuchi_dimension(samples, run.kmax, curve, rule.nan_samples());
  if (fit) run.fit = fit_estimate(run.estimate, curve);
  return run;
}

}  // namespace stationdim
