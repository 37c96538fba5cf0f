/*
 * Draws the repeatable random numbers and writes whole files; normal() advances the shared state
 * twice, so the order of calls decides every later value.
 */
#include "synthetic.h"

#include <cmath>
#include <cstdio>

namespace stationdim::synthetic {

std::uint64_t Random::next() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

double Random::normal() {
  constexpr double Pi = 3.141592653589793;
  // A radius of 0 would make the logarithm infinite; open_unit() never gives it.
  const double radius = open_unit();
  const double angle = open_unit();
  return std::sqrt(-2.0 * std::log(radius)) * std::cos(2.0 * Pi * angle);
}

bool write_file(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Closing comes first, so a short write still releases the file.
  return std::fclose(file) == 0 && written;
}

}  // namespace stationdim::synthetic
