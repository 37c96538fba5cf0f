/*
 * Writes and reads back text of year and dimension pairs. summarize_year_dimensions takes the
 * numbers two at a time until the file ends and gathers the count, mean and extremes of the finite
 * dimensions, with infinite ones counted apart.
 */
#include "stationdim/year_dimensions.h"

#include <cmath>
#include <limits>

#include "stationdim/number_text.h"

namespace stationdim {
namespace {

void add_dimension(YearDimensionStats& stats, double dimension) {
  if (std::isnan(dimension)) return;
  stats.sum += dimension;
  ++stats.count;
  if (dimension >= stats.maximum) stats.maximum = dimension;
  if (!(dimension > stats.minimum)) stats.minimum = dimension;
}

// Infinities stay out of the sum and the extremes; the line of the first is kept.
void add_dimension(YearDimensionStats& stats, const Number& dimension) {
  if (std::isinf(dimension.value)) {
    if (stats.infinite++ == 0) stats.first_infinite_line = dimension.line;
    return;
  }
  add_dimension(stats, dimension.value);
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

std::optional<Error> summarize_year_dimensions(TokenReader& file, YearDimensionStats& stats,
                                               YearDimensions* years) {
  // Both outputs are cleared first, so after an error they hold only the pairs read before it.
  stats = YearDimensionStats{};
  if (years != nullptr) *years = YearDimensions{};
  for (;;) {
    std::optional<Number> year;
    if (auto error = file.read_number(year)) return error;
    if (!year) break;
    std::optional<Number> dimension;
    if (auto error = file.read_number(dimension)) return error;
    if (!dimension) return Error{file.name(), year->line, "year without its dimension"};
    add_dimension(stats, *dimension);
    if (years != nullptr) {
      // NaN and infinite dimensions are stored too, so these lists can be longer than stats.count.
      years->years.push_back(year->value);
      years->dimensions.push_back(dimension->value);
    }
  }
  if (stats.count == 0) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    stats.mean = stats.minimum = stats.maximum = NaN;
  } else {
    stats.mean = stats.sum / stats.count;
  }
  return std::nullopt;
}

}  // namespace stationdim
