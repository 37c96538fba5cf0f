// stationdim._core: the suite's estimator, year runs and result tables over
// numpy arrays.
//
// The package's Python layer checks the arguments, puts the series axis last
// and turns what comes back into values, warnings and exceptions; this module
// only walks the series, with the GIL released for the whole walk, and never
// decides what a result means. Every series an array holds lies along its
// last axis, at any strides: a series that is contiguous there is read in
// place, any other is gathered into a buffer of its own.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "stationdim/formats/archive_text.h"
#include "stationdim/formats/ecad.h"
#include "stationdim/formats/ghcnd.h"
#include "stationdim/formats/station_files.h"
#include "stationdim/higuchi.h"
#include "stationdim/number_table.h"
#include "stationdim/program/input_files.h"
#include "stationdim/run_estimate.h"
#include "stationdim/station_list.h"
#include "stationdim/station_records.h"
#include "stationdim/token_reader.h"
#include "stationdim/trend.h"
#include "stationdim/value_rule.h"

namespace py = pybind11;

namespace stationdim {
namespace {

// How the samples that are not finite numbers are taken.
enum class Missing : int {
  Raise = 0,  // none may stand in a series
  Zero = 1,   // a value rule, whose missing values count as 0
  Drop = 2,   // a value rule, whose missing values are left out
  Gap = 3,    // a value rule, whose missing values keep their place as gaps
};

// What an estimate's status is besides the estimator's: a run that the
// value rule leaves without an estimate, and one that fails the WMO rule.
// Past every EstimateStatus.
constexpr int NoEstimate = 16;
constexpr int Incomplete = 17;
// A run of a series that has none of its samples: a year a station lacks,
// on a time axis shared with stations that have it.
constexpr int NoRecords = 18;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr LineFit NoFit{NaN, NaN, NaN, NaN};

// The interval an undefined estimate's reason names: without a valid pair,
// too small to measure, or of length 0.
int reason_interval(const HiguchiEstimate& estimate) {
  switch (estimate.status) {
    case EstimateStatus::NoValidPair:
      return estimate.empty_interval;
    case EstimateStatus::TooSmallToMeasure:
      return estimate.unmeasured_interval;
    default:
      return estimate.zero_length_interval;
  }
}

// The series of an array of float64 or float32 along its last axis, at any
// strides, addressed by their flat index over the other axes in C order.
class SeriesAxis {
 public:
  explicit SeriesAxis(const py::array& values)
      : base_(static_cast<const char*>(values.data())),
        length_(values.ndim() > 0 ? values.shape(values.ndim() - 1) : 0),
        step_(values.ndim() > 0 ? values.strides(values.ndim() - 1) : 0),
        single_(py::isinstance<py::array_t<float>>(values)) {
    if ((!py::isinstance<py::array_t<double>>(values) && !single_) || values.ndim() == 0) {
      throw py::type_error("a float64 or float32 array of at least one dimension is wanted");
    }
    for (py::ssize_t axis = 0; axis + 1 < values.ndim(); ++axis) {
      shape_.push_back(values.shape(axis));
      strides_.push_back(values.strides(axis));
    }
  }

  py::ssize_t count() const {
    py::ssize_t count = 1;
    for (py::ssize_t extent : shape_) count *= extent;
    return count;
  }
  py::ssize_t length() const { return length_; }
  const std::vector<py::ssize_t>& shape() const { return shape_; }

  // The first sample of the series `index`.
  const char* start(py::ssize_t index) const {
    const char* p = base_;
    for (std::size_t axis = shape_.size(); axis-- > 0;) {
      p += (index % shape_[axis]) * strides_[axis];
      index /= shape_[axis];
    }
    return p;
  }
  double sample(const char* start, py::ssize_t position) const {
    const char* at = start + position * step_;
    return single_ ? static_cast<double>(*reinterpret_cast<const float*>(at))
                   : *reinterpret_cast<const double*>(at);
  }
  // Whether every series is float64 and contiguous: read in place.
  bool contiguous() const { return !single_ && step_ == static_cast<py::ssize_t>(sizeof(double)); }

  // The series `first` .. `first + count` as float64, one row of length()
  // each in `rows`, sample by sample across the series: series next to each
  // other in memory (a field with time first, as NetCDF gives it) are read
  // a cache line at a time rather than a sample a line.
  void gather(py::ssize_t first, py::ssize_t count, std::vector<double>& rows) const {
    rows.resize(static_cast<std::size_t>(count * length_));
    starts_.resize(static_cast<std::size_t>(count));
    for (py::ssize_t s = 0; s < count; ++s) starts_[static_cast<std::size_t>(s)] = start(first + s);
    if (single_) {
      gather_rows<float>(count, rows);
    } else {
      gather_rows<double>(count, rows);
    }
  }

 private:
  // Series next to each other in memory: a block of 256 positions at a
  // time, series by series within it, so that the block's lines of the
  // source stay in the cache from one series to the next and each row is
  // written a block's run of samples at once (256 against 16 or 1024:
  // 1.25 against 1.45 and 1.32 times a contiguous float64 array, 2,000
  // series of 10,957 days with time first). Series of their own in memory
  // are each read through in one block.
  template <typename Sample>
  void gather_rows(py::ssize_t count, std::vector<double>& rows) const {
    const py::ssize_t block = step_ <= static_cast<py::ssize_t>(2 * sizeof(double)) ? length_ : 256;
    for (py::ssize_t first = 0; first < length_; first += block) {
      const py::ssize_t last = std::min(first + block, length_);
      for (py::ssize_t s = 0; s < count; ++s) {
        const char* start = starts_[static_cast<std::size_t>(s)];
        double* row = rows.data() + s * length_;
        for (py::ssize_t p = first; p < last; ++p) {
          row[p] = static_cast<double>(*reinterpret_cast<const Sample*>(start + p * step_));
        }
      }
    }
  }

  const char* base_;
  py::ssize_t length_;
  py::ssize_t step_;
  bool single_;                              // float32 samples
  mutable std::vector<const char*> starts_;  // of the series gathered
  std::vector<py::ssize_t> shape_;
  std::vector<py::ssize_t> strides_;
};

// A sample that the missing-value mode does not let stand: its series and
// its position along the axis; -1 while there is none.
struct BadSample {
  py::ssize_t series = -1;
  py::ssize_t position = -1;
};

// An OSError of the errno a file could not be opened with, which Python
// makes the error of its kind (FileNotFoundError...), naming the file.
[[noreturn]] void raise_open_error(int number, const std::string& path) {
  errno = number;
  PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
  throw py::error_already_set();
}

std::vector<std::string> describe_all(const std::vector<Error>& errors) {
  std::vector<std::string> texts;
  for (const Error& error : errors) texts.push_back(describe(error));
  return texts;
}

// The reasons the estimates give to warn of, each once: its first estimate
// (a flat index), how many share it and its text, the core's own, in the
// order of their first estimates.
class Reasons {
 public:
  // Notes estimate `at` under `key`; `text` makes the reason's text, called
  // for its first estimate alone.
  template <typename Text>
  void note(std::int64_t key, py::ssize_t at, bool no_estimate, Text text) {
    auto [found, added] = index_.try_emplace(key, kinds_.size());
    if (added) {
      kinds_.push_back(Kind{at, 0, text(), no_estimate});
    }
    ++kinds_[found->second].count;
  }
  py::list as_list() const {
    py::list out;
    for (const Kind& kind : kinds_) {
      out.append(py::make_tuple(kind.first, kind.count, kind.text, kind.no_estimate));
    }
    return out;
  }

 private:
  struct Kind {
    py::ssize_t first;
    long count;
    std::string text;
    bool no_estimate;
  };
  std::map<std::int64_t, std::size_t> index_;
  std::vector<Kind> kinds_;
};

// The key of an estimate's reason: its status with what its text names
// (the interval, or else the number of samples); one for every run the value
// rule leaves without an estimate, and one for every run that fails the WMO
// rule.
std::int64_t reason_key(int status, const HiguchiEstimate& estimate) {
  const int interval = reason_interval(estimate);
  const std::int64_t detail =
      status >= NoEstimate ? 0 : (interval != 0 ? interval : estimate.samples);
  return static_cast<std::int64_t>(status) << 40 | detail;
}

// The estimates of every run of every series, in arrays of the shape of the
// other axes with one more axis for the runs.
struct RunEstimates {
  py::array_t<double> dimension;
  py::array_t<std::int32_t> kmax;
  py::array_t<bool> lowered;
  py::array_t<std::int8_t> status;
  py::array_t<std::int32_t> zero_interval;
  py::array_t<std::int64_t> samples;
  py::array_t<std::int64_t> valid;    // records with a valid value, under a value rule
  py::array_t<std::int64_t> records;  // records of the run
  py::array_t<std::int64_t> beyond;   // records mostly beyond the limit at several numbers; else 0
  py::array_t<double> stderr_;        // the fit's, where asked for; else NaN
  py::array_t<double> r2;

  explicit RunEstimates(std::vector<py::ssize_t> shape)
      : dimension(shape),
        kmax(shape),
        lowered(shape),
        status(shape),
        zero_interval(shape),
        samples(shape),
        valid(shape),
        records(shape),
        beyond(shape),
        stderr_(shape),
        r2(shape) {}

  // Where the estimates go, taken while the GIL is held.
  struct Slots {
    double* dimension;
    std::int32_t* kmax;
    bool* lowered;
    std::int8_t* status;
    std::int32_t* zero_interval;
    std::int64_t* samples;
    std::int64_t* valid;
    std::int64_t* records;
    std::int64_t* beyond;
    double* stderr_;
    double* r2;

    void store(py::ssize_t at, const HiguchiEstimate& estimate, int kmax_used,
               const RunSeries& series, const LineFit& fit = NoFit) const {
      stderr_[at] = fit.slope_error;
      r2[at] = fit.r_squared;
      dimension[at] = estimate.dimension;
      kmax[at] = kmax_used;
      lowered[at] = estimate.kmax_lowered;
      status[at] = static_cast<std::int8_t>(estimate.status);
      zero_interval[at] = reason_interval(estimate);
      samples[at] = estimate.samples;
      valid[at] = series.valid;
      records[at] = series.records;
      beyond[at] = series.mostly_beyond_limit ? series.beyond : 0;
    }
    void store_no_estimate(py::ssize_t at, int kmax_used, const RunSeries& series) const {
      HiguchiEstimate none;
      none.dimension = std::numeric_limits<double>::quiet_NaN();
      none.samples = static_cast<int>(series.values.size());
      store(at, none, kmax_used, series);
      status[at] = series.incomplete ? Incomplete : NoEstimate;
    }
  };
  Slots slots() {
    return Slots{dimension.mutable_data(),
                 kmax.mutable_data(),
                 lowered.mutable_data(),
                 status.mutable_data(),
                 zero_interval.mutable_data(),
                 samples.mutable_data(),
                 valid.mutable_data(),
                 records.mutable_data(),
                 beyond.mutable_data(),
                 stderr_.mutable_data(),
                 r2.mutable_data()};
  }

  py::dict as_dict(const BadSample& bad) const {
    py::dict result;
    result["dimension"] = dimension;
    result["kmax"] = kmax;
    result["lowered"] = lowered;
    result["status"] = status;
    result["zero_interval"] = zero_interval;
    result["samples"] = samples;
    result["valid"] = valid;
    result["records"] = records;
    result["beyond"] = beyond;
    result["stderr"] = stderr_;
    result["r2"] = r2;
    result["bad_series"] = bad.series;
    result["bad_position"] = bad.position;
    return result;
  }
};

void check_kmax(int kmax) {
  if (kmax < 2 || kmax > MaxKmax) {
    throw py::value_error("kmax must be an integer from 2 to " + std::to_string(MaxKmax));
  }
}

// Whether no sample is an infinity or NaN: the exponent bits all set. A
// branch-free pass, which the compiler takes several samples at a time.
bool all_finite(std::span<const double> samples) {
  constexpr std::uint64_t Exponent = 0x7ff0000000000000;
  constexpr std::uint64_t Carry =
      0x0010000000000000;  // all ones in the exponent carry into the sign
  std::uint64_t seen = 0;
  for (double x : samples) seen |= (std::bit_cast<std::uint64_t>(x) & Exponent) + Carry;
  return (seen >> 63) == 0;
}

// The samples `from` .. `from + count` of one series, whose samples are the
// float64 `row` (in place, or gathered), as `missing` takes them: in place
// where they may be, otherwise in `series`, made by `rule`.
// Where `present` is given (a flag a sample of the series), the samples it
// does not flag are not of the series at all: left out, not missing.
// False, with `bad` set to the position, at a sample that may not stand: one
// that is not finite and that the rule does not take as missing.
bool run_samples(const double* row, const std::uint8_t* present, py::ssize_t from,
                 py::ssize_t count, Missing missing, const ValueRule& rule, double year,
                 std::span<const RecordDate> dates, std::vector<double>& raw,
                 std::vector<RecordDate>& raw_dates, RunSeries& series,
                 std::span<const double>& samples, py::ssize_t& bad) {
  series.mostly_beyond_limit = false;
  // A sample that is not finite stands only as a missing value of the rule.
  const auto stands = [&](double x) {
    return std::isfinite(x) || (missing != Missing::Raise && rule.missing(x));
  };
  // Where every sample is the series', the first of `run` that may not
  // stand (none past its end), each looked at only where one is not finite.
  const auto all_stand = [&](std::span<const double> run) {
    const auto first_bad =
        all_finite(run) ? run.end() : std::find_if_not(run.begin(), run.end(), stands);
    if (first_bad == run.end()) return true;
    bad = from + (first_bad - run.begin());
    return false;
  };
  if (missing == Missing::Raise && present == nullptr) {
    samples = std::span<const double>(row + from, static_cast<std::size_t>(count));
    series.valid = series.records = count;
    return all_stand(samples);
  }
  raw.clear();
  raw_dates.clear();
  if (present == nullptr) {
    // Copied at once.
    raw.assign(row + from, row + from + count);
    if (!all_stand(raw)) return false;
  } else {
    for (py::ssize_t i = from; i < from + count; ++i) {
      if (present[i] == 0) continue;
      const double x = row[i];
      if (!stands(x)) {
        bad = i;
        return false;
      }
      raw.push_back(x);
      if (!dates.empty()) raw_dates.push_back(dates[static_cast<std::size_t>(i)]);
    }
  }
  if (missing == Missing::Raise) {
    series.valid = series.records = static_cast<long>(raw.size());
    samples = raw;
    return true;
  }
  const std::span<const RecordDate> run_dates =
      dates.empty() || present != nullptr
          ? std::span<const RecordDate>(raw_dates)
          : dates.subspan(static_cast<std::size_t>(from), static_cast<std::size_t>(count));
  apply_value_rule(rule, raw, series, year, run_dates);
  samples = series.values;
  return true;
}

// The estimates of the runs of `run_lengths` samples, one after another
// along the last axis of `values`, for every series of it.
py::dict estimate_runs(const py::array& values, const std::vector<py::ssize_t>& run_lengths,
                       int kmax, int missing_mode, std::vector<double> missing_codes, double limit,
                       double min_valid, const std::vector<double>& run_years,
                       const std::vector<double>& months, const std::vector<double>& days,
                       const std::string& calendar, bool fit, const py::object& present_flags) {
  const SeriesAxis axis(values);
  // The samples each series has, where not every sample is one of its own.
  py::array_t<std::uint8_t, py::array::c_style> present;
  if (!present_flags.is_none()) {
    present = py::array_t<std::uint8_t, py::array::c_style>::ensure(present_flags);
    const bool fits = present && present.ndim() == values.ndim() &&
                      std::equal(values.shape(), values.shape() + values.ndim(), present.shape());
    if (!fits) throw py::value_error("the samples present must be flagged in the values' shape");
  }
  const std::uint8_t* flags = present_flags.is_none() ? nullptr : present.data();
  py::ssize_t total = 0;
  for (py::ssize_t length : run_lengths) {
    if (length < 0) throw py::value_error("a run of negative length");
    total += length;
  }
  if (total != axis.length()) throw py::value_error("the runs do not cover the series");
  check_kmax(kmax);
  if (missing_mode < 0 || missing_mode > static_cast<int>(Missing::Gap)) {
    throw py::value_error("unknown missing-value mode");
  }
  const auto missing = static_cast<Missing>(missing_mode);
  // The WMO rule where the dates of the samples are given.
  const bool wmo = !months.empty();
  const std::optional<Calendar> known_calendar = calendar_named(calendar);
  if (!known_calendar) throw py::value_error("unknown calendar '" + calendar + "'");
  const ValueRule rule{
      std::move(missing_codes), limit,          missing == Missing::Drop, min_valid, wmo,
      missing == Missing::Gap,  *known_calendar};
  std::vector<RecordDate> dates;
  if (wmo) {
    if (months.size() != static_cast<std::size_t>(axis.length()) || days.size() != months.size() ||
        run_years.size() != run_lengths.size()) {
      throw py::value_error("the dates do not cover the series");
    }
    for (std::size_t i = 0; i < months.size(); ++i) dates.push_back(RecordDate{months[i], days[i]});
  }
  Reasons reasons, limits;

  std::vector<py::ssize_t> shape = axis.shape();
  shape.push_back(static_cast<py::ssize_t>(run_lengths.size()));
  RunEstimates estimates(shape);
  const RunEstimates::Slots slots = estimates.slots();
  BadSample bad;
  {
    py::gil_scoped_release release;
    std::vector<double> raw, curve;
    std::vector<RecordDate> raw_dates;
    RunSeries series;
    const py::ssize_t runs = static_cast<py::ssize_t>(run_lengths.size());
    // Series that are not float64 in place come in tiles of up to 8 MiB,
    // many series read across at once.
    const py::ssize_t samples_a_series = axis.length();
    const py::ssize_t per_tile =
        axis.contiguous()
            ? 1
            : std::clamp<py::ssize_t>(
                  (py::ssize_t{1} << 20) / std::max<py::ssize_t>(samples_a_series, 1), 1, 64);
    std::vector<double> tile;
    for (py::ssize_t i = 0; i < axis.count() && bad.series < 0; ++i) {
      const py::ssize_t in_tile = i % per_tile;
      if (!axis.contiguous() && in_tile == 0) {
        axis.gather(i, std::min(per_tile, axis.count() - i), tile);
      }
      const double* row = axis.contiguous() ? reinterpret_cast<const double*>(axis.start(i))
                                            : tile.data() + in_tile * samples_a_series;
      const std::uint8_t* series_present = flags != nullptr ? flags + i * axis.length() : nullptr;
      py::ssize_t from = 0;
      for (py::ssize_t run = 0; run < runs; ++run) {
        const py::ssize_t length = run_lengths[static_cast<std::size_t>(run)];
        std::span<const double> samples;
        const double year = wmo ? run_years[static_cast<std::size_t>(run)] : 0.0;
        if (!run_samples(row, series_present, from, length, missing, rule, year, dates, raw,
                         raw_dates, series, samples, bad.position)) {
          bad.series = i;
          break;
        }
        from += length;
        const py::ssize_t at = i * runs + run;
        if (series_present != nullptr && series.records == 0) {
          series.values.clear();
          slots.store_no_estimate(at, 0, series);
          slots.status[at] = NoRecords;
          continue;
        }
        if (series.mostly_beyond_limit) {
          limits.note(0, at, false, [&] { return beyond_limit_warning(rule, series, "limit="); });
        }
        const RunEstimate estimated = estimate_run(rule, series, samples, kmax, fit, curve);
        if (estimated.no_estimate) {
          slots.store_no_estimate(at, kmax, series);
          const int status = series.incomplete ? Incomplete : NoEstimate;
          reasons.note(reason_key(status, estimated.estimate), at, true,
                       [&] { return "no estimate: " + *estimated.no_estimate; });
          continue;
        }
        slots.store(at, estimated.estimate, estimated.kmax, series, estimated.fit);
        if (!estimated.estimate.defined()) {
          reasons.note(reason_key(static_cast<int>(estimated.estimate.status), estimated.estimate),
                       at, false, [&] { return undefined_reason(estimated.estimate, "samples"); });
        }
      }
    }
  }
  py::dict result = estimates.as_dict(bad);
  result["reasons"] = reasons.as_list();
  result["limit_reasons"] = limits.as_list();
  return result;
}

// One series, contiguous and finite, with everything the higuchi program
// shows of it: the estimate, L(k), the line fit and the scan over kmax.
py::dict analyse_series(const py::array& values, int kmax, bool scan) {
  const SeriesAxis axis(values);
  if (values.ndim() != 1 || !axis.contiguous()) {
    throw py::value_error("a contiguous one-dimensional series is wanted");
  }
  check_kmax(kmax);
  const std::span<const double> series(static_cast<const double*>(values.data()),
                                       static_cast<std::size_t>(axis.length()));
  py::dict result;
  std::vector<double> curve, lengths, dimensions;
  HiguchiEstimate estimate;
  LineFit fit;
  {
    py::gil_scoped_release release;
    estimate = higuchi_dimension(series, kmax, curve);
    higuchi_lengths(series, kmax, lengths);
    fit = fit_estimate(estimate, curve);
    if (scan) dimensions = scan_dimensions(estimate, curve);
  }
  result["dimension"] = estimate.dimension;
  result["kmax"] = kmax;
  result["lowered"] = estimate.kmax_lowered;
  result["status"] = static_cast<int>(estimate.status);
  result["zero_interval"] = reason_interval(estimate);
  result["samples"] = estimate.samples;
  result["lengths"] = py::array_t<double>(static_cast<py::ssize_t>(lengths.size()), lengths.data());
  result["stderr"] = fit.slope_error;
  result["r2"] = fit.r_squared;
  result["intercept"] = fit.intercept;
  result["scan"] =
      py::array_t<double>(static_cast<py::ssize_t>(dimensions.size()), dimensions.data());
  py::list reasons;
  if (!estimate.defined()) {
    reasons.append(py::make_tuple(0, 1, undefined_reason(estimate, "samples"), false));
  }
  result["reasons"] = reasons;
  return result;
}

// The year runs of a series, one year a sample: their years and lengths.
py::tuple series_year_runs(const py::array_t<double, py::array::c_style>& years) {
  std::vector<YearRun> runs;
  const std::span<const double> all(years.data(), static_cast<std::size_t>(years.size()));
  if (auto error = year_runs(all, "years", runs)) throw py::value_error(describe(*error));
  py::array_t<double> run_years(static_cast<py::ssize_t>(runs.size()));
  py::array_t<std::int64_t> counts(static_cast<py::ssize_t>(runs.size()));
  for (std::size_t i = 0; i < runs.size(); ++i) {
    run_years.mutable_data()[i] = runs[i].year;
    counts.mutable_data()[i] = runs[i].count;
  }
  return py::make_tuple(run_years, counts);
}

// The trend of yearly dimensions: the Theil-Sen slope per decade, its 95 %
// interval and the Mann-Kendall p-value, or why there is none.
py::dict trend_of(const std::vector<double>& years, const std::vector<double>& dimensions) {
  if (years.size() != dimensions.size()) throw py::value_error("a dimension for every year");
  const YearlyTrend trend = yearly_trend(years, dimensions);
  py::dict result;
  result["slope_per_decade"] = trend.slope_per_decade;
  result["slope_low"] = trend.slope_low;
  result["slope_high"] = trend.slope_high;
  result["p_value"] = trend.p_value;
  result["years"] = trend.years;
  result["undefined"] = trend.defined() ? std::string() : undefined_trend_reason(trend);
  return result;
}

// The rows of a result file's text, `columns` numbers each; `name` for errors.
py::array_t<double> number_table(const py::bytes& text, const std::string& name, int columns) {
  std::vector<double> cells;
  {
    const std::string_view view(text);
    TokenReader reader(view, name);
    if (auto error = read_number_table(reader, columns, cells)) {
      throw py::value_error(describe(*error));
    }
  }
  const py::ssize_t width = columns;
  py::array_t<double> table({static_cast<py::ssize_t>(cells.size()) / width, width});
  std::copy(cells.begin(), cells.end(), table.mutable_data());
  return table;
}

// The stations of the files at `paths`, read in `format` and merged by id
// in order of first appearance, each laid out over every calendar day of
// its years: a list of dicts (metadata, "days" as days since 1970-01-01 and
// "values" with NaN where missing), the readers' warnings, and the elements
// the files hold where their format names them.
py::tuple read_stations(const std::string& format, const std::vector<std::string>& paths,
                        const std::string& element, bool keep_suspect, const std::string& id,
                        const std::string& date, const std::string& value, char delimiter,
                        bool header, const std::vector<double>& missing_codes) {
  FormatRequest request;
  const std::optional<StationFormat> known = station_format(format);
  if (!known) throw py::value_error("unknown format '" + format + "'");
  request.format = *known;
  request.element = element;
  request.keep_suspect = keep_suspect;
  request.csv.id_column = id;
  request.csv.date_column = date;
  request.csv.value_column = value;
  request.csv.delimiter = delimiter;
  request.csv.header = header;
  request.csv.missing_codes = missing_codes;
  if (auto problem = request_problem(request)) throw py::value_error(describe(*problem));
  std::vector<DailySeries> stations;
  std::vector<std::vector<DailyValue>> calendars;
  std::vector<std::string> warnings, elements;
  std::optional<Error> error;
  {
    py::gil_scoped_release unlocked;
    std::map<std::string, std::size_t> index;
    for (const std::string& path : paths) {
      FileStations file;
      if ((error = read_station_file(system_disk(), request, path, file))) break;
      for (const Error& warning : file.warnings) warnings.push_back(describe(warning));
      add_elements(elements, file.elements);
      for (DailySeries& series : file.stations) {
        auto [at, added] = index.try_emplace(series.station.id, stations.size());
        if (added) {
          stations.push_back(std::move(series));
        } else {
          std::vector<DailyValue>& days = stations[at->second].days;
          days.insert(days.end(), series.days.begin(), series.days.end());
        }
      }
    }
    for (std::size_t i = 0; !error && i < stations.size(); ++i) {
      calendars.emplace_back();
      error = complete_years(stations[i].days, stations[i].station.id, calendars.back());
    }
  }
  if (error) throw py::value_error(describe(*error));
  py::list out;
  for (std::size_t i = 0; i < stations.size(); ++i) {
    const DailySeries& series = stations[i];
    const std::vector<DailyValue>& calendar = calendars[i];
    py::array_t<std::int64_t> days(static_cast<py::ssize_t>(calendar.size()));
    py::array_t<double> values(static_cast<py::ssize_t>(calendar.size()));
    for (std::size_t d = 0; d < calendar.size(); ++d) {
      days.mutable_data()[d] = calendar[d].day;
      values.mutable_data()[d] = calendar[d].value;
    }
    py::dict station;
    station["id"] = series.station.id;
    station["name"] = series.station.name;
    station["latitude"] = series.station.latitude;
    station["longitude"] = series.station.longitude;
    station["elevation"] = series.station.elevation;
    station["element"] = series.element;
    station["unit"] = series.unit;
    station["days"] = days;
    station["values"] = values;
    out.append(station);
  }
  return py::make_tuple(out, warnings, elements);
}

// The metadata of a station list by id: GHCN-Daily's ghcnd-stations.txt
// ("ghcnd") or ECA&D's stations.txt ("ecad").
py::dict outside_station_list(const std::string& format, const std::string& path) {
  if (format != "ghcnd" && format != "ecad") throw py::value_error("no station list of " + format);
  std::map<std::string, StationMetadata> stations;
  if (auto error = read_outside_stations(system_disk(), format == "ecad", path, stations)) {
    throw py::value_error(describe(*error));
  }
  py::dict out;
  for (const auto& [id, station] : stations) {
    out[py::str(id)] =
        py::make_tuple(station.name, station.latitude, station.longitude, station.elevation);
  }
  return out;
}

// The stations of an archive's stations.csv by number: (id, name, latitude,
// longitude, elevation).
py::dict read_archive_station_list(const std::string& path) {
  ArchiveStations stations;
  std::string text;
  std::optional<Error> error = read_whole_file(system_disk(), path, text);
  if (!error) error = read_archive_stations(text, path, stations);
  if (error) throw py::value_error(describe(*error));
  py::dict out;
  for (const auto& [number, station] : stations) {
    out[py::float_(number)] =
        py::make_tuple(station.id, station.name, station.latitude, station.longitude,
                       station.elevation, station.element, station.unit);
  }
  return out;
}

// The entries of a station list file: station numbers and descriptors, and
// the list's warnings.
py::tuple station_list_file(const std::string& path) {
  std::vector<StationEntry> entries;
  std::vector<Error> warnings;
  std::optional<Error> error;
  int open_error = 0;
  {
    py::gil_scoped_release unlocked;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      TokenReader list(file, path);
      error = read_station_list(list, entries, warnings);
      std::fclose(file);
    } else {
      open_error = errno;
    }
  }
  if (open_error != 0) raise_open_error(open_error, path);
  if (error) throw py::value_error(describe(*error));
  py::array_t<double> numbers(static_cast<py::ssize_t>(entries.size()));
  py::array_t<double> first(static_cast<py::ssize_t>(entries.size()));
  py::array_t<double> second(static_cast<py::ssize_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    numbers.mutable_data()[i] = entries[i].number;
    first.mutable_data()[i] = entries[i].first_descriptor;
    second.mutable_data()[i] = entries[i].second_descriptor;
  }
  return py::make_tuple(numbers, first, second, describe_all(warnings));
}

// Every record of a station record file as the programs' first pass reads
// it: each record's year, month and day (its 2nd, 3rd and 4th numbers) and
// the value at `value_position`, as they stand, and the file's warnings.
py::dict station_records(const std::string& path, int value_position) {
  if (value_position < 1 || value_position > RecordWidth) {
    throw py::value_error("the value's position must be from 1 to " + std::to_string(RecordWidth));
  }
  std::vector<YearRun> runs;
  std::vector<Error> warnings;
  KeptRecords kept;
  kept.value_position = value_position;
  kept.dates = true;
  std::optional<Error> error;
  int open_error = 0;
  {
    py::gil_scoped_release unlocked;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
      TokenReader reader(file, path);
      error = scan_year_runs(reader, runs, warnings, &kept);
      std::fclose(file);
    } else {
      open_error = errno;
    }
  }
  if (open_error != 0) raise_open_error(open_error, path);
  if (error) throw py::value_error(describe(*error));
  const auto count = static_cast<py::ssize_t>(kept.values.size());
  py::array_t<double> years(count), months(count), days(count), values(count);
  py::ssize_t at = 0;
  for (const YearRun& run : runs) {
    for (int i = 0; i < run.count; ++i, ++at) {
      years.mutable_data()[at] = run.year;
      months.mutable_data()[at] = kept.record_dates[static_cast<std::size_t>(at)].month;
      days.mutable_data()[at] = kept.record_dates[static_cast<std::size_t>(at)].day;
      values.mutable_data()[at] = kept.values[static_cast<std::size_t>(at)];
    }
  }
  py::dict result;
  result["years"] = years;
  result["months"] = months;
  result["days"] = days;
  result["values"] = values;
  result["warnings"] = describe_all(warnings);
  return result;
}

}  // namespace
}  // namespace stationdim

PYBIND11_MODULE(_core, module) {
  using namespace stationdim;
  module.doc() = "The suite's C++ core; the package stationdim is its interface.";
  module.attr("DEFAULT_KMAX") = DefaultKmax;
  module.attr("MAX_KMAX") = MaxKmax;
  module.attr("KMAX_MESSAGE") = std::string(KmaxMessage);
  module.attr("VALUE_LIMIT") = ValueLimit;
  module.attr("ARCHIVE_MISSING_VALUE") = ArchiveMissingValue;
  module.attr("DEFINED") = static_cast<int>(EstimateStatus::Defined);
  module.attr("NO_VALID_PAIR") = static_cast<int>(EstimateStatus::NoValidPair);
  module.def("estimate_runs", &estimate_runs, py::arg("values"), py::arg("run_lengths"),
             py::arg("kmax"), py::arg("missing"), py::arg("missing_codes"), py::arg("limit"),
             py::arg("min_valid"), py::arg("run_years") = std::vector<double>{},
             py::arg("months") = std::vector<double>{}, py::arg("days") = std::vector<double>{},
             py::arg("calendar") = "proleptic_gregorian", py::arg("fit") = false,
             py::arg("present") = py::none());
  module.attr("NO_ESTIMATE") = NoEstimate;
  module.attr("INCOMPLETE") = Incomplete;
  module.attr("NO_RECORDS") = NoRecords;
  module.def("analyse_series", &analyse_series, py::arg("values"), py::arg("kmax"),
             py::arg("scan"));
  module.def("year_runs", &series_year_runs, py::arg("years"));
  module.def("trend", &trend_of, py::arg("years"), py::arg("dimensions"));
  module.def("number_table", &number_table, py::arg("text"), py::arg("name"), py::arg("columns"));
  module.def("read_stations", &read_stations, py::arg("format"), py::arg("paths"),
             py::arg("element") = "", py::arg("keep_suspect") = false, py::arg("id") = "",
             py::arg("date") = "", py::arg("value") = "", py::arg("delimiter") = ',',
             py::arg("header") = false, py::arg("missing_codes") = std::vector<double>{});
  module.def("read_station_list", &outside_station_list, py::arg("format"), py::arg("path"));
  module.def("read_archive_stations", &read_archive_station_list, py::arg("path"));
  module.def("station_list", &station_list_file, py::arg("path"));
  module.def("station_file_name", &station_file_name, py::arg("number"), py::arg("suffix"));
  module.def("station_records", &station_records, py::arg("path"),
             py::arg("value_position") = ValueColumn);
  module.attr("STATION_LIST_NAME") = std::string(StationListName);
  module.attr("RECORD_SUFFIX") = std::string(RecordSuffix);
}
