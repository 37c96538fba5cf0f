// Higuchi's estimate of the fractal dimension of one series.
//
// For every interval k = 1 .. kmax the mean normalised length L(k) of the
// curves formed by the samples taken k apart is measured; the dimension is the
// least-squares slope of ln(1/L(k)) against ln k. A series of N samples with
// 2 kmax > N lowers kmax to N/2 - 1, truncated toward zero (never below 0).
//
// The estimate is undefined, and is NaN, when kmax ends at 1 or less (N < 6,
// or N < 4 for kmax 2), when some L(k) is 0 (a constant series, or one
// periodic with period k), when some L(k) is so small that 1/L(k) is beyond
// the doubles (values about 1e-308 and below), or for a series of more than
// MaxSamples samples. Every sum is taken in
// ascending order of its index, and the logarithm is the suite's own (natural_log.h), so the result
// has the same bits on every machine.
//
// A series with gaps (NanSamples::Gaps) holds NaN where a sample is missing;
// every sample keeps its place and N counts the missing ones. Of the n_m
// increments of offset m only the p_m whose two samples are valid are
// summed, and
//   L(k) = ( sum over the c_k offsets with p_m > 0 of ((N - 1) s_m) / (p_m k) ) / (c_k k).
// Without a missing sample this is the estimate above, bit for bit; it is
// undefined as well where some k has no valid pair.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace stationdim {

inline constexpr int DefaultKmax = 30;

// The largest kmax a user may ask for. The estimate costs N kmax steps, and
// k^2 must stay an exact int; no series the suite reads in one piece needs
// more (a daily record of 27 years has N/2 - 1 of about 5000).
inline constexpr int MaxKmax = 10000;

// What the suite says when a short series lowers kmax.
inline constexpr std::string_view KmaxMessage = "the number Kmax is too big. Let it be N/2-1";

// Whether an estimate has a value, and why not.
enum class EstimateStatus {
  Defined,
  TooFewSamples,
  ZeroCurveLength,
  TooManySamples,
  NoValidPair,
  TooSmallToMeasure
};

// What a NaN in a series is: a value, which makes the estimate NaN as any
// arithmetic would, or a missing sample, a gap that keeps its place.
enum class NanSamples { Values, Gaps };

// The most samples a series may have: its counts are ints.
inline constexpr std::size_t MaxSamples = 2147483647;

struct HiguchiEstimate {
  double dimension = 0.0;  // NaN when undefined
  bool kmax_lowered = false;
  EstimateStatus status = EstimateStatus::Defined;
  int zero_length_interval = 0;  // the first k with L(k) = 0
  int empty_interval = 0;        // with gaps, the first k without a valid pair
  int unmeasured_interval = 0;   // the first k whose L(k) is too small for 1/L(k)
  int samples = 0;               // N, the missing samples counted
  int missing = 0;               // with gaps, the missing samples
  int kmax_asked = DefaultKmax;  // kmax on entry, before a short series lowered it

  bool defined() const { return status == EstimateStatus::Defined; }
};

// Estimates the dimension of `series`. `kmax` is the largest interval wanted
// on entry and the one used on return; `curve` receives y(k) = 1/L(k) for
// k = 1 .. kmax (an infinite y where L(k) is 0, NaN where an interval has
// no valid pair).
HiguchiEstimate higuchi_dimension(std::span<const double> series, int& kmax,
                                  std::vector<double>& curve, NanSamples nan = NanSamples::Values);

// The least-squares line of ln y(k) against ln k for k = 1 .. kmax, with
// y(k) = 1/L(k) the entries of `curve`: its slope (the dimension, with the same
// bits as higuchi_dimension gives), its intercept, the standard error of the
// slope (NaN for fewer than three points) and the coefficient of
// determination R^2 (NaN when ln y(k) does not vary).
struct LineFit {
  double slope = 0.0;
  double intercept = 0.0;
  double slope_error = 0.0;
  double r_squared = 0.0;
};
LineFit fit_line(std::span<const double> curve);

// The line of an estimate's curve; all NaN where the estimate is undefined.
LineFit fit_estimate(const HiguchiEstimate& estimate, std::span<const double> curve);

// L(k) for k = 1 .. kmax, as higuchi_dimension measures it; 2 kmax <= N.
void higuchi_lengths(std::span<const double> series, int kmax, std::vector<double>& lengths,
                     NanSamples nan = NanSamples::Values);

// The dimension for every kmax from 2 to the curve's length, in that order:
// the first kmax points of the curve, which do not depend on kmax, give the
// same bits as an estimate with that kmax; NaN where that estimate is
// undefined.
std::vector<double> scan_dimensions(const HiguchiEstimate& estimate, std::span<const double> curve);

// The fewest samples that give a defined estimate with `kmax` asked for: a
// series of N < 2 kmax samples uses N/2 - 1, which must be 2 at least.
int fewest_samples(int kmax);

// Why an estimate is undefined, for a warning; `samples` names what the
// series is made of ("year runs", "records").
std::string undefined_reason(const HiguchiEstimate& estimate, std::string_view samples);

// The lines of the curve file: k, a blank and y(k), one line per interval.
std::string curve_file_text(std::span<const double> curve);

}  // namespace stationdim
