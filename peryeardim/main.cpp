// peryeardim: the fractal dimension of every year of every station.
#include "stationdim/program/programs.h"

int main(int argc, char** argv) { return stationdim::run_peryeardim(argc, argv); }
