// The station record file through both passes: the year runs cover every
// record once, the second pass yields exactly their counts, a rejected file
// names a line inside it, and small buffers change nothing.
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "stationdim/number_text.h"
#include "stationdim/station_records.h"
#include "token_masks.h"

namespace {

using namespace stationdim;
using fuzz::check;

struct Passes {
  std::string error;  // empty when both passes went through
  std::vector<std::pair<std::string, int>> runs;
  std::vector<double> values;
};

Passes both_passes(TokenReader& first, TokenReader& second, std::string_view text) {
  Passes passes;
  std::vector<YearRun> runs;
  if (std::optional<Error> error = scan_year_runs(first, runs)) {
    fuzz::check_error_line(*error, text, error->message == "no station records");
    passes.error = describe(*error);
    return passes;
  }
  std::vector<double> values;
  for (const YearRun& run : runs) {
    check(run.count > 0, "a run has records");
    passes.runs.emplace_back(format_number(run.year, 17), run.count);
    check(!read_run_values(second, run, values), "the second pass reads an unchanged file");
    check(values.size() == static_cast<std::size_t>(run.count), "a run yields its count of values");
    for (double value : values) {
      check(value >= -ValueLimit && value <= ValueLimit, "analysed values lie inside the limits");
      passes.values.push_back(value);
    }
  }
  check(!check_end_of_records(second), "nothing follows the last run");
  return passes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TokenReader first(text, "F1v4.m02");
  TokenReader second(text, "F1v4.m02");
  Passes passes = both_passes(first, second, text);
  if (passes.error.empty()) {
    std::size_t records = 0;
    for (const auto& run : passes.runs) records += static_cast<std::size_t>(run.second);
    check(records * RecordWidth == fuzz::token_count(text), "the runs cover every record once");
    for (std::size_t i = 1; i < passes.runs.size(); ++i) {
      check(passes.runs[i].first != passes.runs[i - 1].first || passes.runs[i].first == "nan",
            "consecutive runs differ in year");
    }
  }
  std::FILE* one = fuzz::file_of(text);
  std::FILE* two = fuzz::file_of(text);
  TokenReader first_in_pieces(one, "F1v4.m02", fuzz::small_buffer(text));
  TokenReader second_in_pieces(two, "F1v4.m02", fuzz::small_buffer(text) + 3);
  Passes in_pieces = both_passes(first_in_pieces, second_in_pieces, text);
  check(in_pieces.error == passes.error && in_pieces.runs == passes.runs,
        "small buffers give the same runs");
  check(in_pieces.values == passes.values, "small buffers give the same values");
  std::fclose(one);
  std::fclose(two);
  // Buffers large enough for the block scan, refilled as it goes.
  std::FILE* three = fuzz::file_of(text);
  std::FILE* four = fuzz::file_of(text);
  TokenReader first_in_blocks(three, "F1v4.m02", 2 * detail::BlockSize + fuzz::small_buffer(text));
  TokenReader second_in_blocks(four, "F1v4.m02", 3 * detail::BlockSize - fuzz::small_buffer(text));
  Passes in_blocks = both_passes(first_in_blocks, second_in_blocks, text);
  check(in_blocks.error == passes.error && in_blocks.runs == passes.runs &&
            in_blocks.values == passes.values,
        "refilled blocks give the same runs and values");
  std::fclose(three);
  std::fclose(four);
  return 0;
}
