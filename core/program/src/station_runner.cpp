#include "stationdim/program/station_runner.h"

namespace stationdim {

unsigned worker_count(int jobs) {
  if (jobs > 0) return static_cast<unsigned>(jobs);
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {
std::atomic<unsigned> spare_threads{0};
}  // namespace

void SpareThreads::add(unsigned count) { spare_threads.fetch_add(count); }

unsigned SpareThreads::borrow(unsigned most) {
  unsigned spare = spare_threads.load();
  unsigned taken = 0;
  do {
    taken = std::min(spare, most);
  } while (taken > 0 && !spare_threads.compare_exchange_weak(spare, spare - taken));
  return taken;
}

void SpareThreads::end() { spare_threads.store(0); }

}  // namespace stationdim
