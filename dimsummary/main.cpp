// dimsummary: the mean, smallest and largest yearly dimension of every station.
#include "stationdim/program/programs.h"

int main(int argc, char** argv) { return stationdim::run_dimsummary(argc, argv); }
