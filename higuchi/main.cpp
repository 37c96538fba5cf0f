// higuchi: the fractal dimension (Higuchi's method) of any series.
#include "stationdim/program/manual.h"
#include "stationdim/program/series_program.h"

int main(int argc, char** argv) {
  using namespace stationdim;
  return with_program_info("higuchi", 0, 1000000, [&](const ProgramInfo& info) {
    return run_series_program(argc, argv, info);
  });
}
