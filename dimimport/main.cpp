// dimimport: an archive the suite reads, made from the station files of
// GHCN-Daily, ECA&D, GSOD or any dated CSV.
#include "stationdim/program/archive_import.h"
#include "stationdim/program/manual.h"

int main(int argc, char** argv) {
  using namespace stationdim;
  const ProgramManual& manual = program_manual("dimimport");
  const std::string usage = help_text(manual);
  return run_import(argc, argv, {manual.name, usage, accepted_options(manual), 0, 0});
}
