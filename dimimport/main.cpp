// dimimport: an archive the suite reads, made from the station files of
// GHCN-Daily, ECA&D, GSOD or any dated CSV.
#include "stationdim/program/programs.h"

int main(int argc, char** argv) { return stationdim::run_dimimport(argc, argv); }
