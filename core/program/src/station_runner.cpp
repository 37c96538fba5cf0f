#include "stationdim/program/station_runner.h"

#include <pthread.h>

#include <csignal>

namespace stationdim {

unsigned worker_count(int jobs) {
  if (jobs > 0) return static_cast<unsigned>(jobs);
  return std::max(1u, std::thread::hardware_concurrency());
}

void block_program_signals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&signals, signal_number);
  (void)pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

}  // namespace stationdim
