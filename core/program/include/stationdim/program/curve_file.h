// The estimates of a program run as the console shows them, and the curve
// file "higuchi.dat", which holds the curve of the run's last estimate.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/higuchi.h"
#include "stationdim/program/disk.h"

namespace stationdim {

inline constexpr std::string_view CurveFileName = "higuchi.dat";

// What the analysis programs show of an estimate: the kmax message when kmax
// was lowered, then "\n" and the dimension.
std::string estimate_text(const HiguchiEstimate& estimate);

class CurveFile {
 public:
  // Estimates `series` with kmax set to `kmax`, keeping its curve.
  HiguchiEstimate estimate(std::span<const double> series, int kmax = DefaultKmax,
                           NanSamples nan = NanSamples::Values);
  // Keeps the curve of an estimate made elsewhere (higuchi_dimension) as
  // the last.
  void keep(std::vector<double>&& curve);
  // Takes the curve of `station`'s last estimate, if it made one, as the last.
  void take(CurveFile& station);
  // Writes the curve of the last estimate to "higuchi.dat" in the results
  // folder `folder` (the working folder when empty); a run that estimated
  // nothing leaves the file as it was. The failure to write it, if any.
  [[nodiscard]] std::optional<Error> write(const std::string& folder = "",
                                           Disk& disk = system_disk()) const;

 private:
  std::vector<double> curve_;
  bool estimated_ = false;
};

}  // namespace stationdim
