#include "stationdim/program/station_runner.h"

namespace stationdim {

unsigned worker_count(int jobs) {
  if (jobs > 0) return static_cast<unsigned>(jobs);
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace stationdim
