// What the two archive generators share: a random generator with the same
// sequence on every machine, the calendar, and writing a file whole.
// make_examples writes the bundled sample archive, bench/make_archive the
// benchmark archive.
#pragma once

#include <cstdint>
#include <string>

namespace stationdim::synthetic {

// SplitMix64.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next();
  // 0 .. n - 1.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
  // [0, 1), in steps of 2^-53.
  double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
  // (0, 1): the same steps, shifted by half of one, so never 0.
  double open_unit() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1p-53; }
  // A standard normal deviate (Box-Muller).
  double normal();

 private:
  std::uint64_t state_;
};

inline bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Calls day(year, month, day, day_of_year) for every day of the years
// first .. last, in order; day_of_year counts from 0.
template <typename Day>
void for_each_day(int first, int last, Day&& day) {
  static constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int year = first; year <= last; ++year) {
    int day_of_year = 0;
    for (int month = 1; month <= 12; ++month) {
      const int days = MonthDays[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
      for (int d = 1; d <= days; ++d, ++day_of_year) day(year, month, d, day_of_year);
    }
  }
}

// Writes `text` to `path`, created afresh; false when any of it failed.
bool write_file(const std::string& path, const std::string& text);

}  // namespace stationdim::synthetic
