// The per-year dimension file: the statistics count at most its pairs, a
// rejected file names a line inside it, and small buffers change nothing.
#include <cmath>
#include <string>

#include "fuzz_support.h"
#include "stationdim/number_text.h"
#include "stationdim/year_dimensions.h"

namespace {

using namespace stationdim;
using fuzz::check;

std::string summary_of(TokenReader& file, std::string_view text) {
  YearDimensionStats stats;
  if (std::optional<Error> error = summarize_year_dimensions(file, stats)) {
    fuzz::check_error_line(*error, text, false);
    return "error " + describe(*error);
  }
  if (stats.count == 0) {
    check(std::isnan(stats.mean) && std::isnan(stats.minimum) && std::isnan(stats.maximum),
          "no dimension gives nan statistics");
  } else {
    check(stats.minimum <= InitialMinimum && stats.maximum >= InitialMaximum,
          "the extremes never pass their start values the wrong way");
  }
  return std::to_string(stats.count) + " " + format_number(stats.mean, 17) + " " +
         format_number(stats.minimum, 17) + " " + format_number(stats.maximum, 17);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TokenReader in_memory(text, "F1v4.dat");
  std::string summary = summary_of(in_memory, text);
  std::FILE* file = fuzz::file_of(text);
  TokenReader in_pieces(file, "F1v4.dat", fuzz::small_buffer(text));
  check(summary_of(in_pieces, text) == summary, "small buffers give the same summary");
  std::fclose(file);
  return 0;
}
