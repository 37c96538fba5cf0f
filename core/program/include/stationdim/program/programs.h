// The suite's archive programs as functions of their command line, for
// their mains and for the tests that run them in process, every file
// operation through a disk of their own.
#pragma once

#include "stationdim/program/disk.h"

namespace stationdim {

// peryeardim: the fractal dimension of every year of every station.
int run_peryeardim(int argc, char** argv, Disk& disk = system_disk());
// yearavgdim: the fractal dimension of every station's series of yearly means.
int run_yearavgdim(int argc, char** argv, Disk& disk = system_disk());
// dimsummary: the mean, smallest and largest yearly dimension of every station.
int run_dimsummary(int argc, char** argv, Disk& disk = system_disk());
// dimimport: an archive the suite reads out of station files of outside formats.
int run_dimimport(int argc, char** argv, Disk& disk = system_disk());

}  // namespace stationdim
