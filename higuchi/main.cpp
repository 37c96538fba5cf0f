// higuchi: the fractal dimension (Higuchi's method) of any series.
#include <string>

#include "stationdim/program/manual.h"
#include "stationdim/program/series_program.h"

int main(int argc, char** argv) {
  using namespace stationdim;
  const ProgramManual& manual = program_manual("higuchi");
  const std::string usage = help_text(manual);
  return run_series_program(argc, argv,
                            {manual.name, usage, manual.rows, manual.operands, 0, 1000000});
}
