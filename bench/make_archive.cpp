// Writes a synthetic archive in the suite's exact format: a station list and
// STATIONS station record files of YEARS years of daily records each.
//
//   make_archive FOLDER STATIONS YEARS
//
// Records have fourteen numbers as real archives do: integer station, year,
// month and day, a flag, one-decimal temperatures (the mean at position 8,
// with about 1% of -9999 missing values), precipitation that is mostly 0,
// pressure, humidity, wind, snow depth and a quality flag. The output depends
// on the arguments only.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "synthetic.h"

namespace {

using stationdim::synthetic::Random;

void put_int(std::string& out, long value) {
  char buffer[24];
  auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
  out += ' ';
}

// A value with one decimal, written from its tenths.
void put_tenths(std::string& out, long tenths) {
  if (tenths < 0) {
    out += '-';
    tenths = -tenths;
  }
  put_int(out, tenths / 10);
  out.back() = '.';
  out += static_cast<char>('0' + tenths % 10);
  out += ' ';
}

bool write_station(const std::string& path, int station, int years, Random& random) {
  std::string out;
  double anomaly = 0.0;
  stationdim::synthetic::for_each_day(
      1961, 1960 + years, [&](int year, int month, int day, int day_of_year) {
        // A seasonal cycle, a slowly wandering anomaly and daily noise, in tenths.
        anomaly = 0.95 * anomaly + (random.unit() - 0.5) * 12.0;
        double season = -120.0 * std::cos(6.283185307179586 * day_of_year / 365.25);
        long mean = static_cast<long>(season + anomaly + (random.unit() - 0.5) * 30.0) + 50;
        bool missing = random.below(100) == 0;
        put_int(out, station);
        put_int(out, year);
        put_int(out, month);
        put_int(out, day);
        put_int(out, random.below(20) == 0 ? 1 : 0);
        put_tenths(out, mean + 40 + random.below(30));
        put_tenths(out, mean - 40 - random.below(30));
        if (missing) {
          put_int(out, -9999);
        } else {
          put_tenths(out, mean);
        }
        put_tenths(out, random.below(4) == 0 ? random.below(250) : 0);
        put_tenths(out, 10132 + random.below(200) - 100);
        put_int(out, 50 + random.below(50));
        put_tenths(out, random.below(120));
        put_int(out, month <= 3 || month == 12 ? random.below(40) : 0);
        out += static_cast<char>('0' + random.below(3));
        out += '\n';
      });
  return stationdim::synthetic::write_file(path, out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_archive FOLDER STATIONS YEARS\n");
    return 2;
  }
  std::string folder = argv[1];
  int stations = std::atoi(argv[2]);
  int years = std::atoi(argv[3]);
  if (stations < 0 || stations > 99999) {
    std::fprintf(stderr, "make_archive: at most 99999 stations, since file names carry five "
                         "significant digits\n");
    return 2;
  }
  std::string list;
  Random random(20261222);
  for (int s = 0; s < stations; ++s) {
    // Station numbers of at most five digits, so that each names its own
    // files: from 20000, 37 apart or closer for a larger archive, and from 1
    // for one of more than 79999 stations.
    const int step = stations <= 2160 ? 37 : std::max(1, 79999 / std::max(stations, 1));
    const int number = stations <= 79999 ? 20000 + s * step : 1 + s;
    list += std::to_string(number) + ' ' + std::to_string(40 + s % 30) + '.' +
            std::to_string(s % 10) + ' ' + std::to_string(20 + s % 50) + ".5\n";
    std::string path = folder + "/F" + std::to_string(number) + "v4.m02";
    if (!write_station(path, number, years, random)) {
      std::fprintf(stderr, "make_archive: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  if (!stationdim::synthetic::write_file(folder + "/inform2.dat", list)) {
    std::fprintf(stderr, "make_archive: cannot write the station list\n");
    return 1;
  }
  return 0;
}
