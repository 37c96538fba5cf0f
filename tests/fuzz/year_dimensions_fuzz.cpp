// The per-year dimension file against a model written in the harness: the
// count, mean, minimum and maximum of its (year, dimension) pairs, and which
// files are rejected. A rejected file names a line inside it, and small
// buffers change nothing.
#include <cmath>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "stationdim/number_text.h"
#include "stationdim/year_dimensions.h"

namespace {

using namespace stationdim;
using fuzz::check;

std::string stats_text(const YearDimensionStats& stats) {
  return std::to_string(stats.count) + " " + format_number(stats.mean, 17) + " " +
         format_number(stats.minimum, 17) + " " + format_number(stats.maximum, 17);
}

std::string summary_of(TokenReader& file, std::string_view text) {
  YearDimensionStats stats;
  if (std::optional<Error> error = summarize_year_dimensions(file, stats)) {
    fuzz::check_error_line(*error, text, false);
    return "error " + describe(*error);
  }
  return stats_text(stats);
}

// The statistics as the model has them; "error" where the file is rejected.
std::string model_summary(std::string_view text) {
  const fuzz::ModelText model = fuzz::model_tokens(text);
  if (model.tokens.size() % 2 != 0) return "error";
  int count = 0;
  double sum = 0, maximum = 0, minimum = 10;
  for (std::size_t i = 0; i < model.tokens.size(); ++i) {
    std::optional<double> value = parse_number(model.tokens[i].text);
    if (!value || model.tokens[i].text.size() > MaxTokenLength) return "error";
    if (i % 2 == 0 || std::isnan(*value) || std::isinf(*value)) continue;
    sum += *value;
    ++count;
    if (*value >= maximum) maximum = *value;
    if (!(*value > minimum)) minimum = *value;
  }
  YearDimensionStats stats{count, sum, maximum, minimum, 0.0};
  if (count == 0) {
    stats.mean = stats.minimum = stats.maximum = std::nan("");
  } else {
    stats.mean = sum / count;
  }
  return stats_text(stats);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TokenReader in_memory(text, "F1v4.dat");
  std::string summary = summary_of(in_memory, text);
  std::string model = model_summary(text);
  if (model == "error") {
    check(summary.starts_with("error "), "rejects what the model rejects");
  } else {
    check(summary == model, "the statistics are the model's");
  }
  std::FILE* file = fuzz::file_of(text);
  TokenReader in_pieces(file, "F1v4.dat", fuzz::small_buffer(text));
  check(summary_of(in_pieces, text) == summary, "small buffers give the same summary");
  std::fclose(file);
  return 0;
}
