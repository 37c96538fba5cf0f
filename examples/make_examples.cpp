// Writes the bundled sample archive: a station list and station record files
// whose series have a known fractal dimension, so that the results show the
// estimator at work; and station 7004 again as a GHCN-Daily station file of
// TMAX and TMIN (its value plus and minus 4 degrees, in tenths), for the
// importer's example.
//
//   make_examples FOLDER GHCND_FOLDER
//
//   7001  white noise: every value independent         dimension about 2
//   7002  a random walk (Brownian motion)               dimension about 1.5
//   7003  a Weierstrass function with H = 0.3           dimension 2 - H = 1.7
//   7004  daily temperature: seasonal cycle, weather    per year about 1.5 to 1.8
//         that persists, 1% missing values (-9999),
//         a short first year
//   7005  listed, but its file is missing
//
// stations.csv gives each its id, name and element, as dimimport writes one.
// The first three hold 62 years of 120 samples each (every third day), so
// yearavgdim sees 62 yearly means and uses kmax 30. The output depends on
// nothing but the program.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "synthetic.h"

namespace {

using stationdim::synthetic::Random;

constexpr double Pi = 3.141592653589793;

struct Sample {
  int year, month, day;
  double value;  // -9999 for a missing value
};

// One record: station, year, month, day, then ten further numbers with the
// analysed value at position 8 and the fields around it as archives have them.
void put_record(std::string& out, int station, const Sample& s) {
  char line[160];
  std::snprintf(line, sizeof line, "%d %d %d %d 0 %.1f %.1f %.2f 0.0 1013.2 80 2.5 0 1\n", station,
                s.year, s.month, s.day, s.value == -9999 ? 0.0 : s.value + 4.0,
                s.value == -9999 ? 0.0 : s.value - 4.0, s.value);
  out += line;
}

// Every third day of `years` years from 1961: 120 samples a year.
std::vector<Sample> every_third_day(int years) {
  std::vector<Sample> samples;
  for (int year = 1961; year < 1961 + years; ++year) {
    for (int i = 0; i < 120; ++i) samples.push_back({year, i / 10 + 1, (i % 10) * 3 + 1, 0.0});
  }
  return samples;
}

std::vector<Sample> white_noise(Random& random) {
  std::vector<Sample> samples = every_third_day(62);
  for (Sample& s : samples) s.value = 10.0 * random.normal();
  return samples;
}

std::vector<Sample> random_walk(Random& random) {
  std::vector<Sample> samples = every_third_day(62);
  double level = 0.0;
  for (Sample& s : samples) {
    level += random.normal();
    s.value = level;
  }
  return samples;
}

// W(t) = sum over n of lambda^(-n H) cos(2 pi lambda^n t): a graph of
// dimension 2 - H.
std::vector<Sample> weierstrass(double h) {
  std::vector<Sample> samples = every_third_day(62);
  const double lambda = 1.5;
  for (std::size_t j = 0; j < samples.size(); ++j) {
    double t = static_cast<double>(j) / 240.0;
    double w = 0.0;
    for (int n = 0; n < 40; ++n) {
      w += std::pow(lambda, -n * h) * std::cos(2.0 * Pi * std::pow(lambda, n) * t);
    }
    samples[j].value = 20.0 * w;
  }
  return samples;
}

// Daily mean temperature from October 1991 (a short first year) to 2010.
std::vector<Sample> temperature(Random& random) {
  std::vector<Sample> samples;
  double weather = 0.0;
  stationdim::synthetic::for_each_day(
      1991, 2010, [&](int year, int month, int day, int day_of_year) {
        weather = 0.8 * weather + 2.0 * random.normal();
        if (year == 1991 && month < 10) return;
        double season = 6.0 - 14.0 * std::cos(2.0 * Pi * (day_of_year - 15) / 365.25);
        bool missing = random.open_unit() < 0.01;
        samples.push_back({year, month, day, missing ? -9999.0 : season + weather});
      });
  return samples;
}

// The GHCN-Daily .dly text of `samples` as station `id`: one line a month
// and element, 31 slots each. A missing sample is -9999; the 10th of each
// January is flagged as having failed the archive's gap check (G).
std::string ghcnd_station(const char* id, const std::vector<Sample>& samples) {
  std::string text;
  for (std::size_t first = 0; first < samples.size();) {
    std::size_t end = first;
    while (end < samples.size() && samples[end].year == samples[first].year &&
           samples[end].month == samples[first].month) {
      ++end;
    }
    for (const double offset : {4.0, -4.0}) {
      char head[32];
      std::snprintf(head, sizeof head, "%s%04d%02d%s", id, samples[first].year,
                    samples[first].month, offset > 0 ? "TMAX" : "TMIN");
      text += head;
      for (int day = 1; day <= 31; ++day) {
        long value = -9999;
        char quality = ' ';
        for (std::size_t i = first; i < end; ++i) {
          if (samples[i].day != day || samples[i].value == -9999) continue;
          value = std::lround((samples[i].value + offset) * 10.0);
          if (samples[i].month == 1 && day == 10) quality = 'G';
        }
        char slot[16];
        std::snprintf(slot, sizeof slot, "%5ld %c ", value, quality);
        text += slot;
      }
      text += '\n';
    }
    first = end;
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_examples FOLDER GHCND_FOLDER\n");
    return 2;
  }
  std::string folder = argv[1];
  std::string ghcnd = argv[2];
  Random random(1961);
  const struct {
    int station;
    std::vector<Sample> samples;
  } stations[] = {{7001, white_noise(random)},
                  {7002, random_walk(random)},
                  {7003, weierstrass(0.3)},
                  {7004, temperature(random)}};
  for (const auto& station : stations) {
    std::string text;
    for (const Sample& s : station.samples) put_record(text, station.station, s);
    std::string path = folder + "/F" + std::to_string(station.station) + "v4.m02";
    if (!stationdim::synthetic::write_file(path, text)) {
      std::fprintf(stderr, "make_examples: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  // Station number, latitude and longitude; 7005 has no file.
  const std::string list =
      "7001 52.5 13.4\n7002 48.1 11.6\n7003 50.1 8.7\n7004 53.6 10.0\n7005 51.3 12.4\n";
  if (!stationdim::synthetic::write_file(folder + "/inform2.dat", list)) {
    std::fprintf(stderr, "make_examples: cannot write the station list\n");
    return 1;
  }
  // What dimimport would say of them: ids, names and what the values are.
  const std::string table =
      "number,id,name,latitude,longitude,elevation,element,unit\n"
      "7001,XX000007001,WHITE NOISE,52.5,13.4,,SYNTHETIC,\n"
      "7002,XX000007002,RANDOM WALK,48.1,11.6,,SYNTHETIC,\n"
      "7003,XX000007003,WEIERSTRASS H=0.3,50.1,8.7,,SYNTHETIC,\n"
      "7004,XX000007004,SAMPLE STATION 7004,53.6,10,12,TAVG,degrees C\n"
      "7005,XX000007005,SAMPLE STATION 7005,51.3,12.4,,TAVG,degrees C\n";
  if (!stationdim::synthetic::write_file(folder + "/stations.csv", table)) {
    std::fprintf(stderr, "make_examples: cannot write stations.csv\n");
    return 1;
  }
  const std::string dly = ghcnd + "/XX000007004.dly";
  const std::string metadata = ghcnd + "/ghcnd-stations.txt";
  if (!stationdim::synthetic::write_file(dly, ghcnd_station("XX000007004", stations[3].samples)) ||
      !stationdim::synthetic::write_file(
          metadata, "XX000007004  53.6000   10.0000   12.0    SAMPLE STATION 7004\n")) {
    std::fprintf(stderr, "make_examples: cannot write the GHCN-Daily sample\n");
    return 1;
  }
  return 0;
}
