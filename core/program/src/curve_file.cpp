#include "stationdim/program/curve_file.h"

#include <string>

#include "stationdim/number_text.h"
#include "stationdim/program/result_files.h"
#include "stationdim/program/results_folder.h"

namespace stationdim {

std::string estimate_text(const HiguchiEstimate& estimate) {
  std::string text;
  if (estimate.kmax_lowered) text += KmaxMessage;
  text += '\n';
  append_number(text, estimate.dimension);
  return text;
}

HiguchiEstimate CurveFile::estimate(std::span<const double> series, int kmax, NanSamples nan) {
  estimated_ = true;
  return higuchi_dimension(series, kmax, curve_, nan);
}

// Swapped rather than moved in: the curve before goes back with the
// caller's, to be freed where that one was made. A station's second pass
// on several threads keeps a curve a run, made on a helper thread; freed
// here, each would wait on that thread's allocator (9 against 4 ms of the
// taking thread for 20,000 runs at -j 8).
void CurveFile::keep(std::vector<double>&& curve) {
  curve_.swap(curve);
  estimated_ = true;
}

void CurveFile::take(CurveFile& station) {
  if (!station.estimated_) return;
  curve_ = std::move(station.curve_);
  estimated_ = true;
  station.estimated_ = false;
}

std::optional<Error> CurveFile::write(const std::string& folder, Disk& disk) const {
  if (!estimated_) return std::nullopt;
  OutputFile file(result_path(folder, CurveFileName), disk);
  if (auto failure = file.creation_failure()) return failure;
  if (auto failure = file.write(curve_file_text(curve_))) return failure;
  return file.close();
}

}  // namespace stationdim
