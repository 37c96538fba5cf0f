// The first pass of a record file in stretches against one read of it: the
// stretches give up, or give the very year runs and kept values (compact,
// doubles or doubles with dates, as the input's length says) of one read
// that has nothing to say, for every count of stretches.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "stationdim/program/split_pass.h"
#include "stationdim/station_records.h"

namespace {

using namespace stationdim;
using fuzz::check;

struct FirstPass {
  bool done = false;
  std::vector<YearRun> runs;
  std::vector<double> values;
};

KeptRecords kept_for(std::size_t size) {
  KeptRecords kept;
  kept.compact = size % 3 == 0;
  kept.dates = size % 3 == 2;
  kept.budget = std::size_t{1} << 20;
  return kept;
}

std::vector<double> kept_values(const KeptRecords& kept) {
  std::vector<double> values = kept.values;
  if (kept.compact) kept.compact_values.copy(0, kept.compact_values.size(), values);
  for (const RecordDate& date : kept.record_dates) {
    values.push_back(date.month);
    values.push_back(date.day);
  }
  return values;
}

bool same(const FirstPass& a, const FirstPass& b) {
  if (a.runs.size() != b.runs.size() || a.values.size() != b.values.size()) return false;
  for (std::size_t i = 0; i < a.runs.size(); ++i) {
    if (std::memcmp(&a.runs[i].year, &b.runs[i].year, sizeof(double)) != 0 ||
        a.runs[i].count != b.runs[i].count) {
      return false;
    }
  }
  return a.values.empty() ||
         std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(double)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::FILE* file = fuzz::file_of(text);
  FirstPass one;
  {
    TokenReader reader(file, "F1v4.m02");
    KeptRecords kept = kept_for(size);
    std::vector<Error> warnings;
    one.done =
        !scan_year_runs(reader, one.runs, warnings, &kept) && warnings.empty() && !kept.abandoned;
    one.values = kept_values(kept);
  }
  for (unsigned stretches = 2; stretches <= 9; ++stretches) {
    FirstPass split;
    KeptRecords kept = kept_for(size);
    split.done = split_year_runs(system_disk(), ::fileno(file), size, "F1v4.m02", stretches,
                                 split.runs, kept);
    if (!split.done) continue;
    split.values = kept_values(kept);
    check(one.done, "stretches give up where one read has something to say");
    check(same(split, one), "stretches give the runs and values of one read");
  }
  std::fclose(file);
  return 0;
}
