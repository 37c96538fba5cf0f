#include "stationdim/higuchi.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "stationdim/natural_log.h"
#include "stationdim/number_text.h"

namespace stationdim {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// kmax as the estimator uses it: lowered to N/2 - 1, truncated toward zero,
// when 2 kmax > N; never below 0.
int settle_kmax(int samples, int kmax, bool& lowered) {
  lowered = 2L * kmax > samples;
  if (lowered) kmax = static_cast<int>(samples * 0.5 - 1.0);
  return kmax < 0 ? 0 : kmax;
}

// The k sums s_m for one interval k: s_m adds |X(m + i k) - X(m + (i - 1) k)|
// for i = 1 .. n_m. They are laid side by side: the differences are taken in
// blocks of k consecutive samples, so that each s_m still adds its terms in
// ascending order of i, and the k sums of a block are independent.
inline void add_differences(const double* v, std::size_t last, std::size_t width, double* s) {
  std::fill(s, s + width, 0.0);
  std::size_t base = 0;
  for (; base + width <= last; base += width) {
    for (std::size_t r = 0; r < width; ++r) s[r] += std::fabs(v[base + r + width] - v[base + r]);
  }
  for (std::size_t r = 0; base + r < last; ++r) {
    s[r] += std::fabs(v[base + r + width] - v[base + r]);
  }
}

// The same with the width fixed at compile time, so that the sums of a block
// stay in registers.
// GCC builds these also for AVX2, chosen when the program starts; clang cannot
// clone a template and builds the one version.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define STATIONDIM_ALSO_AVX2 [[gnu::target_clones("avx2", "default")]]
#else
#define STATIONDIM_ALSO_AVX2
#endif

template <std::size_t Width>
STATIONDIM_ALSO_AVX2 void add_differences(const double* v, std::size_t last, double* out) {
  double s[Width];
  add_differences(v, last, Width, s);
  std::copy(s, s + Width, out);
}

using AddDifferences = void (*)(const double*, std::size_t, double*);

template <std::size_t... Widths>
constexpr std::array<AddDifferences, sizeof...(Widths)> fixed_widths(
    std::index_sequence<Widths...>) {
  return {&add_differences<Widths + 1>...};
}

// add_differences<k> for k = 1 .. 32.
constexpr auto FixedWidths = fixed_widths(std::make_index_sequence<32>());

// L(k): the mean over the k offsets m of (N - 1) s_m / (n_m k), divided by k.
// `s` has room for k sums.
double curve_length(std::span<const double> x, int k, double* s) {
  const auto n_samples = static_cast<int>(x.size());
  const auto width = static_cast<std::size_t>(k);
  // Differences start at 0 .. last - 1.
  const std::size_t last = x.size() - width;
  if (width <= FixedWidths.size()) {
    FixedWidths[width - 1](x.data(), last, s);
  } else {
    add_differences(x.data(), last, width, s);
  }

  // n_m = (N - m) div k is q for the offsets up to (N - 1) mod k + 1 and
  // q - 1 after them, with q = (N - 1) div k: one integer division per k.
  const int q = (n_samples - 1) / k;
  const int longer = (n_samples - 1) % k + 1;
  const double scale = static_cast<double>(n_samples - 1);
  const auto long_span = static_cast<double>(q * k);
  const auto short_span = static_cast<double>((q - 1) * k);
  double total = 0.0;
  for (int m = 1; m <= k; ++m) total += scale * s[m - 1] / (m <= longer ? long_span : short_span);
  return total / static_cast<double>(k * k);
}

// ln k, from a table for the intervals that every estimate uses.
double interval_log(std::size_t k) {
  static const auto table = [] {
    std::array<double, DefaultKmax + 1> logs{};
    for (std::size_t i = 1; i < logs.size(); ++i) logs[i] = natural_log(static_cast<double>(i));
    return logs;
  }();
  return k < table.size() ? table[k] : natural_log(static_cast<double>(k));
}

// The sums of the least-squares fit of b = ln y(k) against a = ln k, each
// added in ascending order of k.
struct FitSums {
  double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;  // sum of a, a a, a b, b
  double points = 0.0;
  double q = 0.0;  // points s2 - s1 s1

  double slope() const { return (points * s3 - s1 * s4) / q; }
};

FitSums fit_sums(std::span<const double> curve) {
  FitSums sums;
  for (std::size_t i = 0; i < curve.size(); ++i) {
    double a = interval_log(i + 1);
    double b = natural_log(curve[i]);
    sums.s1 += a;
    sums.s2 += a * a;
    sums.s3 += a * b;
    sums.s4 += b;
  }
  sums.points = static_cast<double>(curve.size());
  sums.q = sums.points * sums.s2 - sums.s1 * sums.s1;
  return sums;
}

// The least-squares slope of ln y(k) against ln k, k = 1 .. kmax.
double fitted_slope(std::span<const double> curve) { return fit_sums(curve).slope(); }

}  // namespace

HiguchiEstimate higuchi_dimension(std::span<const double> series, int& kmax,
                                  std::vector<double>& curve) {
  HiguchiEstimate estimate;
  // A series longer than an int can count is cut to that length.
  if (series.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    series = series.first(static_cast<std::size_t>(std::numeric_limits<int>::max()));
  }
  estimate.samples = static_cast<int>(series.size());
  kmax = settle_kmax(estimate.samples, kmax, estimate.kmax_lowered);

  curve.assign(static_cast<std::size_t>(kmax), 0.0);
  std::array<double, FixedWidths.size()> small_sums;
  std::vector<double> large_sums(kmax > static_cast<int>(small_sums.size()) ? curve.size() : 0);
  double* sums = large_sums.empty() ? small_sums.data() : large_sums.data();
  for (int k = 1; k <= kmax; ++k) {
    double length = curve_length(series, k, sums);
    if (length == 0.0) {
      curve[static_cast<std::size_t>(k - 1)] = std::numeric_limits<double>::infinity();
      if (estimate.zero_length_interval == 0) estimate.zero_length_interval = k;
    } else {
      curve[static_cast<std::size_t>(k - 1)] = 1.0 / length;
    }
  }

  if (kmax <= 1) {
    estimate.status = EstimateStatus::TooFewSamples;
  } else if (estimate.zero_length_interval != 0) {
    estimate.status = EstimateStatus::ZeroCurveLength;
  }
  estimate.dimension = estimate.defined() ? fitted_slope(curve) : NaN;
  return estimate;
}

LineFit fit_line(std::span<const double> curve) {
  const FitSums sums = fit_sums(curve);
  const double kmax = sums.points, q = sums.q;
  LineFit fit;
  fit.slope = sums.slope();
  fit.intercept = (sums.s4 - fit.slope * sums.s1) / kmax;
  // The residuals about the line, and the spread of ln y(k) about its mean.
  double residual = 0.0, spread = 0.0;
  const double mean = sums.s4 / kmax;
  for (std::size_t i = 0; i < curve.size(); ++i) {
    const double b = natural_log(curve[i]);
    const double r = b - (fit.intercept + fit.slope * interval_log(i + 1));
    residual += r * r;
    spread += (b - mean) * (b - mean);
  }
  fit.slope_error = curve.size() > 2 ? std::sqrt(residual / (kmax - 2.0) * kmax / q) : NaN;
  fit.r_squared = spread > 0.0 ? 1.0 - residual / spread : NaN;
  return fit;
}

void higuchi_lengths(std::span<const double> series, int kmax, std::vector<double>& lengths) {
  lengths.assign(static_cast<std::size_t>(std::max(kmax, 0)), 0.0);
  std::vector<double> sums(std::max<std::size_t>(lengths.size(), FixedWidths.size()));
  for (int k = 1; k <= kmax; ++k) {
    lengths[static_cast<std::size_t>(k - 1)] = curve_length(series, k, sums.data());
  }
}

std::string undefined_reason(const HiguchiEstimate& estimate, std::string_view samples) {
  std::string reason = "dimension undefined: ";
  if (estimate.status == EstimateStatus::TooFewSamples) {
    reason += "too few ";
    reason += samples;
    reason += " (" + std::to_string(estimate.samples) + ", at least 6 needed)";
  } else {
    std::string k = std::to_string(estimate.zero_length_interval);
    reason += estimate.zero_length_interval == 1 ? std::string("constant series")
                                                 : "series repeats with period " + k;
    reason += " (zero curve length at interval " + k + ")";
  }
  return reason;
}

std::string curve_file_text(std::span<const double> curve) {
  std::string text;
  for (std::size_t i = 0; i < curve.size(); ++i) {
    text += std::to_string(i + 1);
    text += ' ';
    append_number(text, curve[i]);
    text += '\n';
  }
  return text;
}

}  // namespace stationdim
