// dimimport: an archive the suite reads, made from the station files of
// GHCN-Daily, ECA&D, GSOD or any dated CSV.
#include "stationdim/program/archive_import.h"

namespace {

using namespace stationdim;

constexpr std::string_view Usage =
    "Usage: dimimport FORMAT [OPTION]... FILE...\n"
    "Makes an archive that the suite reads out of the station files of an outside\n"
    "archive: GHCN-Daily, ECA&D, GSOD or any dated CSV.\n"
    "Formats:\n"
    "  ghcnd      GHCN-Daily .dly files\n"
    "  ghcnd-csv  GHCN-Daily by-station CSV files\n"
    "  ecad       ECA&D series files (TG_STAID000001.txt, say)\n"
    "  gsod       GSOD CSV files, one station and year each\n"
    "  csv        any CSV of dated daily values, in the columns --date and --value\n"
    "Writes: inform2.dat (the station list, numbered 1, 2, 3...),\n"
    "        F<station>v4.m02 (one record a calendar day, the value at position 8,\n"
    "        -9999 where it is missing), stations.csv (each number's id, name,\n"
    "        latitude, longitude, elevation, element and unit)\n"
    "Options:\n"
    "  -o, --output=DIR     make the archive in DIR (default: the current folder);\n"
    "                       a DIR that does not exist is created\n"
    "      --force          replace an archive that DIR holds already\n"
    "      --element=NAME   the element: TMAX, TMIN, PRCP... (ghcnd, ghcnd-csv);\n"
    "                       the value column: TEMP, MAX, PRCP... (gsod),\n"
    "                       TG, RR... (ecad)\n"
    "      --stations=FILE  station names and coordinates from ghcnd-stations.txt\n"
    "      --keep-suspect   keep ECA&D values of quality 1 (suspect)\n"
    "      --id=COLUMN      csv: the station id's column (default: a station a file)\n"
    "      --date=COLUMN    csv: the date's column, YYYY-MM-DD\n"
    "      --value=COLUMN   csv: the value's column\n"
    "                       (a COLUMN is a number from 1 or a name of the header)\n"
    "      --delimiter=C    csv: split lines at C (default: a comma)\n"
    "      --header         csv: the first line is a header (implied by a name)\n"
    "      --missing=LIST   csv: the values in LIST (comma-separated) are missing\n"
    "      --no-progress    no progress line on a terminal\n"
    "      --help           show this text\n"
    "      --version        show the version\n";

}  // namespace

int main(int argc, char** argv) {
  constexpr unsigned Options = FileOperands | OutputOption | ProgressOption | ImportOption |
                               DelimiterOption | HeaderOption | MissingCodesOption;
  return run_import(argc, argv, {"dimimport", Usage, Options, 0, 0});
}
