// yearavgdim: the fractal dimension of every station's series of yearly means.
#include "stationdim/program/programs.h"

int main(int argc, char** argv) { return stationdim::run_yearavgdim(argc, argv); }
