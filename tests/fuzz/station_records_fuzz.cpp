// The station record file through both passes, against a model written in
// the harness: the year runs and their analysed values, which files are
// rejected, and the warnings of the first pass. A rejected file names a line
// inside it, and small or refilled buffers change nothing.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "instruction_sets.h"
#include "stationdim/number_text.h"
#include "stationdim/station_records.h"
#include "token_masks.h"

namespace {

using namespace stationdim;
using fuzz::check;

// Holds the outcome of the real passes and of the model alike. The error texts of the two differ
// in wording, so between them only emptiness of the error is compared.
struct Passes {
  std::string error;  // empty when both passes went through
  std::vector<std::pair<std::string, int>> runs;
  std::vector<double> values;
  std::vector<long> warning_lines;
};

// The readers must be separate and both stand at the start: the scan uses up the first one, then
// the second is read run by run in the order the scan found them.
Passes both_passes(TokenReader& first, TokenReader& second, std::string_view text) {
  Passes passes;
  std::vector<YearRun> runs;
  std::vector<Error> warnings;
  if (std::optional<Error> error = scan_year_runs(first, runs, warnings)) {
    fuzz::check_error_line(*error, text, error->message == "no station records");
    // Returning here leaves runs, values and warning lines empty, so two rejected readings are
    // compared by their error text alone.
    passes.error = describe(*error);
    return passes;
  }
  for (const Error& warning : warnings) passes.warning_lines.push_back(warning.line);
  std::vector<double> values;
  for (const YearRun& run : runs) {
    passes.runs.emplace_back(format_number(run.year, 17), run.count);
    check(!read_run_values(second, run, values), "the second pass reads an unchanged file");
    check(values.size() == static_cast<std::size_t>(run.count), "a run yields its count of values");
    passes.values.insert(passes.values.end(), values.begin(), values.end());
  }
  // This holds only after the loop has read each run in turn, which leaves the second reader
  // behind the last value.
  check(!check_end_of_records(second), "nothing follows the last run");
  return passes;
}

// What the two passes should give, from the model's tokens.
Passes model_passes(std::string_view text) {
  Passes model;
  const fuzz::ModelText tokens = fuzz::model_tokens(text);
  std::vector<double> numbers;
  for (const fuzz::ModelToken& token : tokens.tokens) {
    std::optional<double> value = parse_number(token.text);
    if (token.text.size() > MaxTokenLength || !value) {
      model.error = "malformed";
      return model;
    }
    numbers.push_back(*value);
  }
  // Zero is a multiple of RecordWidth, so the empty file needs its own test to be rejected.
  if (numbers.empty() || numbers.size() % RecordWidth != 0) {
    model.error = "no records, or an incomplete one";
    return model;
  }
  const std::size_t records = numbers.size() / RecordWidth;
  double year = 0;
  bool warned_inside_line = false, warned_nan_year = false;
  for (std::size_t r = 0; r < records; ++r) {
    const std::size_t first = r * RecordWidth;
    const double record_year = numbers[first + YearColumn - 1];
    // The test on r lets a first record of year 0 open a run although year starts at 0. Only
    // neighbours are joined: 1990, 1990, 1991, 1990 gives runs of 2, 1 and 1. A NaN year equals
    // nothing, itself included, so each such record opens a run of its own.
    if (r > 0 && record_year == year) {
      ++model.runs.back().second;
    } else {
      model.runs.emplace_back(format_number(record_year, 17), 1);
    }
    year = record_year;
    model.values.push_back(numbers[first + ValueColumn - 1]);
    // A record that starts on the line where the one before it ended earns a warning, once per
    // file. The test on r comes first because token first - 1 does not exist for record 0.
    if (r > 0 && !warned_inside_line &&
        tokens.tokens[first].line == tokens.tokens[first - 1].line) {
      warned_inside_line = true;
      model.warning_lines.push_back(tokens.tokens[first].line);
    }
    // The warning lines are compared in order, so this check has to follow the one above: a record
    // that earns both warnings lists its line twice, and the warning about text after the end
    // comes last of all.
    if (std::isnan(record_year) && !warned_nan_year) {
      warned_nan_year = true;
      model.warning_lines.push_back(tokens.tokens[first].line);
    }
  }
  if (tokens.text_after_end) model.warning_lines.push_back(tokens.end_byte_line);
  return model;
}

// Compares bytes because == would call two NaNs different and would take 0.0 and -0.0 for the same
// value.
bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::memcmp(&a[i], &b[i], sizeof a[i]) != 0) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TokenReader first(text, "F1v4.m02");
  TokenReader second(text, "F1v4.m02");
  Passes passes = both_passes(first, second, text);
  Passes model = model_passes(text);
  check(passes.error.empty() == model.error.empty(), "rejects exactly what the model rejects");
  if (passes.error.empty()) {
    check(passes.runs == model.runs, "the year runs are the model's");
    check(same_values(passes.values, model.values), "the analysed values are the model's");
    check(passes.warning_lines == model.warning_lines, "the warnings are the model's");
  }
  std::FILE* one = fuzz::file_of(text);
  std::FILE* two = fuzz::file_of(text);
  TokenReader first_in_pieces(one, "F1v4.m02", fuzz::small_buffer(text));
  // The second buffer is three bytes larger, so the two passes refill at different places in the
  // same text.
  TokenReader second_in_pieces(two, "F1v4.m02", fuzz::small_buffer(text) + 3);
  Passes in_pieces = both_passes(first_in_pieces, second_in_pieces, text);
  check(in_pieces.error == passes.error && in_pieces.runs == passes.runs &&
            in_pieces.warning_lines == passes.warning_lines,
        "small buffers give the same runs");
  check(same_values(in_pieces.values, passes.values), "small buffers give the same values");
  std::fclose(one);
  std::fclose(two);
  // Buffers large enough for the block scan, refilled as it goes, on the
  // SSE2 block loader where the processor has a wider one.
  std::FILE* three = fuzz::file_of(text);
  std::FILE* four = fuzz::file_of(text);
  // The limit is in force only while the two readers are built. It is raised again before they
  // read, and so does not stay behind for the next input, which runs in the same process.
  detail::limit_instruction_set(detail::InstructionSet::Sse2);
  // One buffer is a little over two blocks and the other a little under three, so neither size is
  // tied to a whole number of blocks.
  TokenReader first_in_blocks(three, "F1v4.m02", 2 * detail::BlockSize + fuzz::small_buffer(text));
  TokenReader second_in_blocks(four, "F1v4.m02", 3 * detail::BlockSize - fuzz::small_buffer(text));
  detail::limit_instruction_set(detail::InstructionSet::Avx2);
  Passes in_blocks = both_passes(first_in_blocks, second_in_blocks, text);
  check(in_blocks.error == passes.error && in_blocks.runs == passes.runs &&
            same_values(in_blocks.values, passes.values),
        "refilled blocks give the same runs and values");
  // The readers draw on these files during both passes, so the files are closed only once the
  // results are in.
  std::fclose(three);
  std::fclose(four);
  return 0;
}
