// The stations of one file, in order of first appearance, found by id.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "stationdim/formats/daily_series.h"

namespace stationdim::formats {

class StationTable {
 public:
  explicit StationTable(FileStations& file) : file_(file) {}
  // The station `id`, added with `element` and `unit` when it is new.
  DailySeries& station(std::string_view id, std::string_view element, std::string_view unit);

 private:
  FileStations& file_;
  std::unordered_map<std::string, std::size_t> index_;
};

// The value of a day: NaN when `missing`, else `stored` / `divisor`.
inline double day_value(long stored, int divisor, bool missing) {
  if (missing) return Unknown;
  return static_cast<double>(stored) / static_cast<double>(divisor);
}

inline constexpr long MissingCode = -9999;

}  // namespace stationdim::formats
