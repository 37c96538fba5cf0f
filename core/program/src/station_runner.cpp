#include "stationdim/program/station_runner.h"

#include <exception>
#include <system_error>

namespace stationdim {

unsigned worker_count(int jobs) {
  if (jobs > 0) return static_cast<unsigned>(jobs);
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {
std::atomic<unsigned> spare_threads{0};
}  // namespace

void ThreadPermits::add(unsigned count) { spare_threads.fetch_add(count); }

unsigned ThreadPermits::borrow(unsigned most) {
  unsigned spare = spare_threads.load();
  unsigned taken = 0;
  do {
    taken = std::min(spare, most);
  } while (taken > 0 && !spare_threads.compare_exchange_weak(spare, spare - taken));
  return taken;
}

void ThreadPermits::end() { spare_threads.store(0); }

void run_at_once(unsigned count, const std::function<void(unsigned)>& work) {
  if (count == 0) return;
  std::vector<std::exception_ptr> failures(count);
  // An exception of a part is carried to this thread and thrown here once
  // every part has ended, as if the part had run on this thread: an
  // allocation that failed becomes the station's Error in guard_memory.
  auto run = [&](unsigned i) noexcept {
    try {
      work(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
  };
  std::vector<std::thread> started;
  std::vector<unsigned> here{0};
  started.reserve(count);
  here.reserve(count);
  for (unsigned i = 1; i < count; ++i) {
    try {
      started.emplace_back(run, i);
    } catch (const std::system_error&) {
      here.push_back(i);
    }
  }
  for (unsigned i : here) run(i);
  for (std::thread& thread : started) thread.join();
  // Failures are looked at only after every thread is joined, and the one with the lowest index is
  // rethrown.
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace stationdim
