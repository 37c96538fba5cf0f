// Stations handled one after another, or several at a time on worker threads
// with the very same output: what each station says and leaves comes out in
// list order, whatever order the workers finish in.
//
// handle(i, console, result) does the work of station i, saying what it says
// on `console`; in_turn(i, result) then takes its result, in list order, on
// the calling thread. With one job both run on the calling thread, handle
// straight onto the program's console. With more, each station says what it
// says on a recording console, replayed onto the program's console in turn.
// At most 2 x jobs stations are in flight, so memory does not grow with the
// length of the list.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "stationdim/program/console.h"

namespace stationdim {

// The number of workers `jobs` asks for: 0 is one per processor core.
unsigned worker_count(int jobs);

template <typename Result>
void for_each_station(std::size_t count, int jobs, Console& console,
                      const std::function<void(std::size_t, Console&, Result&)>& handle,
                      const std::function<void(std::size_t, Result&)>& in_turn) {
  const unsigned workers = worker_count(jobs);
  if (workers <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      Result result{};
      const int errors = console.errors();
      handle(i, console, result);
      if (console.errors() > errors) console.count_failed_station();
      in_turn(i, result);
    }
    return;
  }
  struct Slot {
    explicit Slot(const std::string& program) : console(Console::recording(program)) {}
    Console console;
    Result result{};
    bool ready = false;
  };
  const std::size_t window = 2 * static_cast<std::size_t>(workers);
  std::vector<std::unique_ptr<Slot>> slots;
  for (std::size_t i = 0; i < window; ++i)
    slots.push_back(std::make_unique<Slot>(console.program()));
  std::mutex mutex;
  std::condition_variable slot_ready, slot_free;
  std::size_t next = 0, emitted = 0;
  // The station whose turn the calling thread waits for; count when none.
  std::size_t awaited = count;

  // Each wakes only whom it concerns: a station done wakes the calling
  // thread when that is the one it waits for, and a place freed in the window
  // wakes one worker, since one can take it (all, once the list is taken).
  auto work = [&] {
    // The signals stay blocked here, as the thread that started the workers
    // had them: the program's signal thread takes them.
    std::unique_lock lock(mutex);
    for (;;) {
      slot_free.wait(lock, [&] { return next >= count || next < emitted + window; });
      if (next >= count) return;
      const std::size_t i = next++;
      if (next >= count) slot_free.notify_all();
      Slot& slot = *slots[i % window];
      lock.unlock();
      handle(i, slot.console, slot.result);
      lock.lock();
      slot.ready = true;
      if (awaited == i) slot_ready.notify_one();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
  for (std::size_t i = 0; i < count; ++i) {
    Slot& slot = *slots[i % window];
    {
      std::unique_lock lock(mutex);
      awaited = i;
      slot_ready.wait(lock, [&] { return slot.ready; });
      awaited = count;
    }
    if (slot.console.errors() > 0) console.count_failed_station();
    slot.console.replay(console);
    in_turn(i, slot.result);
    slot.result = Result{};
    std::lock_guard lock(mutex);
    slot.ready = false;
    ++emitted;
    slot_free.notify_one();
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace stationdim
