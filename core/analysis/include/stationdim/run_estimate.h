// One year run's estimate, as peryeardim and the Python package make it: none
// where the value rule leaves the run without one, else the estimator's on
// the run's series, with its curve and, where asked, the line's fit.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "stationdim/higuchi.h"
#include "stationdim/value_rule.h"

namespace stationdim {

struct RunEstimate {
  std::optional<std::string> no_estimate;  // why the value rule gives none
  HiguchiEstimate estimate;                // where it gives one
  int kmax = 0;                            // the kmax used; 0 without an estimate
  LineFit fit;                             // NaN without one, or where not asked
};

// The estimate of the run whose counts `series` holds and whose samples are
// `samples` (its series, or the values in place where no rule changes
// them), at `kmax`; `curve` keeps the estimator's curve.
RunEstimate estimate_run(const ValueRule& rule, const RunSeries& series,
                         std::span<const double> samples, int kmax, bool fit,
                         std::vector<double>& curve);

}  // namespace stationdim
