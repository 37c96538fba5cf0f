// Stations handled one after another, or several at a time on worker threads
// with the very same output: what each station says and leaves comes out in
// list order, whatever order the workers finish in.
//
// handle(i, console, result) does the work of station i, saying what it says
// on `console`; in_turn(i, result) then takes its result, in list order, on
// the calling thread. With one job both run on the calling thread, handle
// straight onto the program's console. With more, each station says what it
// says on a recording console, replayed onto the program's console in turn.
// At most `jobs` stations are handled at once, and at most 2 x jobs (64 at
// the least) finished ones wait for their turn, so memory does not grow with
// the length of the list.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "stationdim/program/console.h"

namespace stationdim {

// The number of workers `jobs` asks for: 0 is one per processor core.
unsigned worker_count(int jobs);

// Permits to start a thread, one for each job that no station keeps busy,
// which a station may borrow to split its own work (split_pass.h): those a
// list of fewer stations than jobs leaves idle, and each worker's once the
// list holds no station for it. None with one job. A borrower starts its
// threads itself (run_at_once), as many as it holds permits.
class ThreadPermits {
 public:
  static void add(unsigned count);
  // Up to `most` of them, borrowed until given back.
  static unsigned borrow(unsigned most);
  static void give_back(unsigned count) { add(count); }
  // None again, once every worker has ended.
  static void end();
};

// work(0) on this thread and work(1) .. work(count - 1) on threads of their
// own at the same time (on this one, after, where a thread cannot be
// started); returns once all are done. An exception of one, such as
// running out of memory, is thrown here then.
void run_at_once(unsigned count, const std::function<void(unsigned)>& work);

// Permits borrowed for as long as this lives.
class BorrowedPermits {
 public:
  explicit BorrowedPermits(unsigned most) : count_(most > 0 ? ThreadPermits::borrow(most) : 0) {}
  ~BorrowedPermits() { ThreadPermits::give_back(count_); }
  BorrowedPermits(const BorrowedPermits&) = delete;
  BorrowedPermits& operator=(const BorrowedPermits&) = delete;
  unsigned count() const { return count_; }

 private:
  unsigned count_;
};

template <typename Result>
void for_each_station(std::size_t count, int jobs, Console& console,
                      const std::function<void(std::size_t, Console&, Result&)>& handle,
                      const std::function<void(std::size_t, Result&)>& in_turn) {
  const unsigned workers = worker_count(jobs);
  if (workers <= 1 || count <= 1) {
    ThreadPermits::add(workers - 1);
    for (std::size_t i = 0; i < count; ++i) {
      Result result{};
      const int errors = console.errors();
      handle(i, console, result);
      if (console.errors() > errors) console.count_failed_station(console.errors() - errors);
      in_turn(i, result);
    }
    ThreadPermits::end();
    return;
  }
  struct Slot {
    explicit Slot(const std::string& program) : console(Console::recording(program)) {}
    Console console;
    Result result{};
    std::atomic<std::size_t> done{0};  // 1 + the station whose work it holds
  };
  // Finished stations wait in the window for their turn: their console
  // lines and result, not the memory of their work.
  const std::size_t window = std::max<std::size_t>(2 * static_cast<std::size_t>(workers), 64);
  std::vector<std::unique_ptr<Slot>> slots;
  for (std::size_t i = 0; i < window; ++i)
    slots.push_back(std::make_unique<Slot>(console.program()));
  // Stations taken by the workers, and stations whose turn has come and
  // gone, which only the calling thread counts. No lock: a worker takes a
  // station with one atomic step and waits only while its place in the
  // window is taken; the calling thread waits only for the station whose
  // turn it is. The workers are woken once half the window is free, and
  // whenever the calling thread is about to wait, so that small stations are
  // not handed over one wake at a time and a worker never sleeps while the
  // calling thread waits for it.
  std::atomic<std::size_t> next{0}, emitted{0};
  auto work = [&] {
    // The signals stay blocked here, as the thread that started the workers
    // had them: the program's signal thread takes them.
    for (;;) {
      const std::size_t i = next.fetch_add(1);
      if (i >= count) return ThreadPermits::add(1);
      // Station i's place is free once the station before it there has had
      // its turn.
      for (std::size_t seen = emitted.load(std::memory_order_acquire); i >= seen + window;
           seen = emitted.load(std::memory_order_acquire)) {
        emitted.wait(seen, std::memory_order_acquire);
      }
      Slot& slot = *slots[i % window];
      handle(i, slot.console, slot.result);
      slot.done.store(i + 1, std::memory_order_release);
      slot.done.notify_one();
    }
  };
  std::vector<std::thread> threads;
  for (unsigned w = 0; w < workers; ++w) threads.emplace_back(work);
  for (std::size_t i = 0; i < count; ++i) {
    Slot& slot = *slots[i % window];
    for (std::size_t done = slot.done.load(std::memory_order_acquire); done != i + 1;
         done = slot.done.load(std::memory_order_acquire)) {
      emitted.notify_all();
      slot.done.wait(done, std::memory_order_acquire);
    }
    if (slot.console.errors() > 0) console.count_failed_station(slot.console.errors());
    slot.console.replay(console);
    in_turn(i, slot.result);
    slot.result = Result{};
    emitted.store(i + 1, std::memory_order_release);
    if ((i + 1) % (window / 2) == 0) emitted.notify_all();
  }
  for (std::thread& thread : threads) thread.join();
  ThreadPermits::end();
}

}  // namespace stationdim
