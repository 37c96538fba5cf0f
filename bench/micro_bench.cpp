// Micro-benchmarks of the hot paths: the estimator on one year, the number
// text reader, and the record reader over a station file held in memory.
#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "curve_lengths.h"
#include "instruction_sets.h"
#include "stationdim/higuchi.h"
#include "stationdim/natural_log.h"
#include "stationdim/number_text.h"
#include "stationdim/series_text.h"
#include "stationdim/station_records.h"
#include "stationdim/token_reader.h"

namespace {

using namespace stationdim;

std::vector<double> one_year() {
  std::vector<double> values;
  double anomaly = 0;
  for (int j = 0; j < 365; ++j) {
    anomaly = 0.9 * anomaly + std::sin(j * 12.9898) * 2.0;
    values.push_back(5.0 - 12.0 * std::cos(j * 0.0172) + anomaly);
  }
  return values;
}

// The estimator with the widest instruction set limited to the one given.
void BM_EstimatorOneYear(benchmark::State& state) {
  const auto set = static_cast<detail::InstructionSet>(state.range(0));
  if (!detail::processor_has(set)) {
    state.SkipWithError("the processor lacks this instruction set");
    return;
  }
  detail::limit_instruction_set(set);
  std::vector<double> series = one_year();
  std::vector<double> curve;
  for (auto _ : state) {
    int kmax = DefaultKmax;
    HiguchiEstimate estimate = higuchi_dimension(series, kmax, curve);
    benchmark::DoNotOptimize(estimate.dimension);
  }
  detail::limit_instruction_set(detail::InstructionSet::Avx2);
}
BENCHMARK(BM_EstimatorOneYear)
    ->Arg(static_cast<int>(detail::InstructionSet::Sse2))
    ->Arg(static_cast<int>(detail::InstructionSet::Avx2));

// The estimator on one year with a share of its days missing (NaN),
// scattered at random, as a year with gaps is estimated; 0 is today's year.
void BM_EstimatorOneYearGaps(benchmark::State& state) {
  std::vector<double> series = one_year();
  std::mt19937_64 random(365);
  std::uniform_int_distribution<int> percent(0, 99);
  for (double& value : series) {
    if (percent(random) < state.range(0)) value = std::numeric_limits<double>::quiet_NaN();
  }
  std::vector<double> curve;
  for (auto _ : state) {
    int kmax = DefaultKmax;
    HiguchiEstimate estimate = higuchi_dimension(series, kmax, curve, NanSamples::Gaps);
    benchmark::DoNotOptimize(estimate.dimension);
  }
}
BENCHMARK(BM_EstimatorOneYearGaps)->Arg(0)->Arg(5)->Arg(20);

// The valid pairs of one year with a fifth of its days missing.
void BM_ValidPairs(benchmark::State& state) {
  std::vector<double> series = one_year();
  for (std::size_t j = 0; j < series.size(); j += 5)
    series[j] = std::numeric_limits<double>::quiet_NaN();
  detail::ValidPairs pairs;
  for (auto _ : state) {
    pairs.mark(detail::widest_instruction_set(), series, DefaultKmax);
    pairs.count(detail::widest_instruction_set());
    benchmark::DoNotOptimize(pairs.offsets_used(3));
  }
}
BENCHMARK(BM_ValidPairs);

// The estimator over a batch of 10,000 years held one after another in
// memory, as the Python package walks an array: the time a series.
void BM_EstimatorBatch(benchmark::State& state) {
  constexpr std::size_t Series = 10000;
  const std::vector<double> year = one_year();
  std::vector<double> batch;
  for (std::size_t i = 0; i < Series; ++i) {
    for (double value : year) batch.push_back(value + static_cast<double>(i % 97));
  }
  std::vector<double> curve;
  for (auto _ : state) {
    for (std::size_t i = 0; i < Series; ++i) {
      int kmax = DefaultKmax;
      const std::span<const double> series(batch.data() + i * year.size(), year.size());
      benchmark::DoNotOptimize(higuchi_dimension(series, kmax, curve).dimension);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Series));
}
BENCHMARK(BM_EstimatorBatch)->Unit(benchmark::kMillisecond);

// The curve lengths of the intervals 1 .. 30 of one year, for each
// instruction set the processor has.
void BM_CurveLengths(benchmark::State& state) {
  const auto set = static_cast<detail::InstructionSet>(state.range(0));
  if (!detail::processor_has(set)) {
    state.SkipWithError("the processor lacks this instruction set");
    return;
  }
  std::vector<double> series = one_year();
  std::vector<double> lengths(DefaultKmax);
  for (auto _ : state) {
    detail::curve_lengths(set, series, lengths.size(), lengths.data());
    benchmark::DoNotOptimize(lengths.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CurveLengths)
    ->Arg(static_cast<int>(detail::InstructionSet::Portable))
    ->Arg(static_cast<int>(detail::InstructionSet::Avx2));

// The logarithms of one estimate's fit: ln y(k) over the range of 1/L(k).
std::vector<double> curve_values() {
  std::vector<double> values;
  for (int i = 0; i < 64; ++i) values.push_back(std::exp(-9.0 + 0.28 * i));
  return values;
}

template <double (*Log)(double)>
void BM_Logarithm(benchmark::State& state) {
  std::vector<double> values = curve_values();
  for (auto _ : state) {
    double sum = 0.0;
    for (double v : values) sum += Log(v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values.size()));
}
double c_library_log(double x) { return std::log(x); }
BENCHMARK(BM_Logarithm<natural_log>)->Name("BM_NaturalLog");
BENCHMARK(BM_Logarithm<c_library_log>)->Name("BM_CLibraryLog");

const char* const Numbers[] = {"27612", "1990", "12", "31",  "0",     "-12.5",   "1013.2",
                               "-9999", "0.0",  "87", "3.4", "1e-05", "2.26303", "1.23457e+06"};

void BM_ParseNumber(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const char* text : Numbers) {
      std::optional<double> value = parse_number(text);
      benchmark::DoNotOptimize(value);
      bytes += std::char_traits<char>::length(text);
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ParseNumber);

// Ten years of daily records in the archive's format.
std::string station_text() {
  std::string text;
  for (int year = 1990; year < 2000; ++year) {
    for (int day = 0; day < 365; ++day) {
      text += "27612 " + std::to_string(year) + " " + std::to_string(day / 31 + 1) + " " +
              std::to_string(day % 31 + 1) + " 0 " + std::to_string(day % 300 / 10.0).substr(0, 4) +
              " -3.2 " + (day % 97 == 0 ? std::string("-9999") : std::to_string(day % 23) + ".5") +
              " 0.0 1013.2 87 3.4 0 1\n";
    }
  }
  return text;
}

void BM_FirstPass(benchmark::State& state) {
  std::string text = station_text();
  std::vector<YearRun> runs;
  std::vector<Error> warnings;
  for (auto _ : state) {
    TokenReader reader(text, "F27612v4.m02");
    benchmark::DoNotOptimize(scan_year_runs(reader, runs, warnings));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_FirstPass);

// The one read of a record file that is kept: the year runs, and the values
// at position 8 kept for the second use.
void BM_OneRead(benchmark::State& state) {
  std::string text = station_text();
  std::vector<YearRun> runs;
  std::vector<Error> warnings;
  KeptRecords kept;
  kept.value_position = ValueColumn;
  for (auto _ : state) {
    TokenReader reader(text, "F27612v4.m02");
    benchmark::DoNotOptimize(scan_year_runs(reader, runs, warnings, &kept));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OneRead);

void BM_SecondPass(benchmark::State& state) {
  std::string text = station_text();
  std::vector<YearRun> runs;
  std::vector<Error> warnings;
  TokenReader first(text, "F27612v4.m02");
  scan_year_runs(first, runs, warnings);
  std::vector<double> values;
  for (auto _ : state) {
    TokenReader reader(text, "F27612v4.m02");
    for (const YearRun& run : runs) benchmark::DoNotOptimize(read_run_values(reader, run, values));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SecondPass);

// A series of ten million samples, as higuchi reads it: the text alone, and
// the estimator alone.
std::vector<double> long_walk(std::size_t n) {
  std::vector<double> values(n);
  double level = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    values[i] = level += std::sin(static_cast<double>(i) * 12.9898);
  return values;
}

void BM_ReadSeriesTenMillion(benchmark::State& state) {
  std::string text;
  for (double v : long_walk(10'000'000)) text += format_number(std::round(v * 100) / 100) + "\n";
  std::vector<double> series;
  for (auto _ : state) {
    TokenReader reader(text, "series");
    series.clear();
    benchmark::DoNotOptimize(read_series(reader, series));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadSeriesTenMillion)->Unit(benchmark::kMillisecond);

void BM_EstimatorTenMillion(benchmark::State& state) {
  std::vector<double> series = long_walk(10'000'000);
  std::vector<double> curve;
  for (auto _ : state) {
    int kmax = DefaultKmax;
    benchmark::DoNotOptimize(higuchi_dimension(series, kmax, curve).dimension);
  }
}
BENCHMARK(BM_EstimatorTenMillion)->Unit(benchmark::kMillisecond);

}  // namespace

// A thread started and joined, as a station's split passes start theirs:
// the cost their thresholds weigh against the work a thread takes over
// (StationPasses::SplitFrom, RunsAThread).
void BM_ThreadStart(benchmark::State& state) {
  for (auto _ : state) {
    std::thread thread([] {});
    thread.join();
  }
}
BENCHMARK(BM_ThreadStart)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
