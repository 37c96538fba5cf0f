/*
 * Formats a year and its dimension as one line, and sums up a file of such pairs into the mean,
 * smallest and largest dimension.
 */
#include "stationdim/year_dimensions.h"

#include <cmath>
#include <limits>

#include "stationdim/number_text.h"

namespace stationdim {
namespace {

void add_dimension(YearDimensionStats& stats, double dimension) {
  // A single NaN would make the sum, and with it the mean, NaN; left out here, it does not add to
  // the count either.
  if (std::isnan(dimension)) return;
  stats.sum += dimension;
  ++stats.count;
  if (dimension >= stats.maximum) stats.maximum = dimension;
  if (!(dimension > stats.minimum)) stats.minimum = dimension;
}

}  // namespace

std::string year_dimension_line(double year, double dimension) {
  std::string line;
  append_number(line, year);
  line += ' ';
  append_number(line, dimension);
  line += '\n';
  return line;
}

std::optional<Error> summarize_year_dimensions(TokenReader& file, YearDimensionStats& stats) {
  stats = YearDimensionStats{};
  Error error;
  for (;;) {
    double year = 0.0;
    long year_line = 0;
    ReadStatus status = read_number(file, year, year_line, error);
    if (status == ReadStatus::Failed) return error;
    if (status == ReadStatus::End) break;
    double dimension = 0.0;
    long line = 0;
    status = read_number(file, dimension, line, error);
    if (status == ReadStatus::Failed) return error;
    if (status == ReadStatus::End) {
      return Error{file.name(), year_line, "year without its dimension"};
    }
    add_dimension(stats, dimension);
  }
  // With nothing counted the mean would divide by zero and the extremes would still hold their
  // starting values, so all three become NaN. The call succeeds all the same.
  if (stats.count == 0) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    stats.mean = stats.minimum = stats.maximum = NaN;
  } else {
    stats.mean = stats.sum / stats.count;
  }
  return std::nullopt;
}

}  // namespace stationdim
