// For the Python tests: the dimension of the series on standard input, read
// and estimated as the higuchi program does, printed as the 64 bits of the
// double (an unsigned decimal), so that a test can compare bits, not digits.
//
//   series_bits KMAX < series.txt
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "stationdim/higuchi.h"
#include "stationdim/series_text.h"
#include "stationdim/token_reader.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: series_bits KMAX < series.txt\n", stderr);
    return 2;
  }
  std::vector<double> series;
  stationdim::TokenReader text(stdin, "standard input");
  if (auto error = stationdim::read_series(text, series)) {
    std::fprintf(stderr, "series_bits: %s\n", stationdim::describe(*error).c_str());
    return 1;
  }
  int kmax = std::atoi(argv[1]);
  std::vector<double> curve;
  const double dimension = stationdim::higuchi_dimension(series, kmax, curve).dimension;
  std::printf("%llu\n", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(dimension)));
  return std::fflush(stdout) == 0 ? 0 : 1;
}
