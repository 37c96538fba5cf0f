// The estimator for any series: the frame of the program "higuchi", which
// reads one series from each file named (standard input for none or "-") and
// reports its dimension, its curve, its fit or its dimension for every kmax.
#pragma once

#include "stationdim/program/command_line.h"
#include "stationdim/program/disk.h"

namespace stationdim {

// 0 when every series was read, 1 when an error was reported, 2 for a
// command-line error.
int run_series_program(int argc, char** argv, const ProgramInfo& info, Disk& disk = system_disk());

}  // namespace stationdim
