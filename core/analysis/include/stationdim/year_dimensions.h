// The per-year dimension file "F" + station number + "v4.dat": one line per
// year run, the year, a blank and the run's dimension ("nan" where it is
// undefined). Written by peryeardim, summarised by dimsummary.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/token_reader.h"

namespace stationdim {

// The maximum and the minimum start from these fixed values, not from the
// first dimension: dimensions all above 10 report the minimum 10, dimensions
// all below 0 the maximum 0.
inline constexpr double InitialMaximum = 0.0;
inline constexpr double InitialMinimum = 10.0;

struct YearDimensionStats {
  int count = 0;  // the dimensions summarised; NaN and infinite dimensions are left out
  double sum = 0.0;
  double maximum = InitialMaximum;
  double minimum = InitialMinimum;
  double mean = 0.0;             // NaN, as are the minimum and the maximum, when count is 0
  int infinite = 0;              // infinite dimensions left out
  long first_infinite_line = 0;  // the line of the first
};

// The line of one year run: year, a blank, dimension, a line break.
std::string year_dimension_line(double year, double dimension);

// The statistics of the (year, dimension) pairs of `file`, read to its end,
// and with `years` every pair in order (its dimension as read). A malformed
// number, or a year without its dimension, is an error.
struct YearDimensions {
  std::vector<double> years;
  std::vector<double> dimensions;
};
std::optional<Error> summarize_year_dimensions(TokenReader& file, YearDimensionStats& stats,
                                               YearDimensions* years = nullptr);

}  // namespace stationdim
