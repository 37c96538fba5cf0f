// higuchi: the fractal dimension (Higuchi's method) of any series.
#include <string_view>

#include "stationdim/program/series_program.h"

namespace {

using namespace stationdim;

constexpr std::string_view Usage =
    "Usage: higuchi [OPTION]... [FILE]...\n"
    "Estimates the fractal dimension (Higuchi's method) of the series in each\n"
    "FILE, or in standard input when there is none or FILE is -.\n"
    "A series is the white-space separated numbers of its input, in order.\n"
    "Options:\n"
    "  --kmax=K     use the intervals 1 to K (2 to 10000; default 30)\n"
    "  --field=F    take the F-th field of every line as the series (with\n"
    "               --header, F may name the column)\n"
    "  --delimiter=C  split lines at the character C (a CSV file: --delimiter=,)\n"
    "  --header     the first line names the columns and is not data\n"
    "  --missing=LIST  the values in LIST (numbers, comma-separated) are missing\n"
    "  --drop-missing  leave missing values (those of LIST, NaN, empty cells) out;\n"
    "               without it a missing value is an error\n"
    "  --curve      print k, L(k), ln k and ln(1/L(k)) for every interval\n"
    "  --fit        print the dimension, the standard error of the slope, R^2,\n"
    "               the intercept, the kmax used and the number of samples\n"
    "  --scan       print the dimension for every kmax from 2 to K\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

constexpr unsigned Options = KmaxOption | FieldOption | CurveOption | FitOption | ScanOption |
                             FileOperands | DelimiterOption | HeaderOption | MissingOption;

}  // namespace

int main(int argc, char** argv) {
  return run_series_program(argc, argv, {"higuchi", Usage, Options, 0, 1000000});
}
