// The signals that end a run (SIGINT, SIGTERM, SIGHUP, SIGPIPE), and the
// temporary result files they must not leave behind.
//
// One thread owns the signals. watch_signals, called once at the start of a
// program before it starts any other thread, blocks them in every thread and
// starts a thread that waits for them. On one, that thread stops the run
// from beginning new temporary files, lets the creations already under way
// finish (the open of one file each, never the work of a station), removes
// every registered temporary file and ends the program by the same signal,
// with its default action, as a shell or make expects. A signal the program
// was started with ignored stays ignored.
//
// From that signal on, the other threads say and write nothing more: each
// step that would (a console line, the rename of a result, a failure) holds
// instead, until the program ends.
//
// SIGPIPE from a write is the writing thread's own, so it stays pending
// there and the write fails with EPIPE: the writer hands the end of the run
// to the signal thread with end_run_if_broken_pipe.
#pragma once

#include <string>
#include <string_view>

namespace stationdim {

void watch_signals();
// At the end of a run that watches signals: a signal that came while the run
// went on, and was not taken yet, ends it now; one being taken holds the
// caller until it has.
void finish_run();

// True once a signal has begun to end the run.
bool run_is_ending();
// Holds the calling thread, for good, once the run is ending.
void hold_if_run_is_ending();
// The same, and first takes a signal that came but that the signal thread
// has not taken yet, ending the run by it here: called before each step
// that makes or replaces a result, so that a run handled one station at a
// time stops at the first such step after the signal.
void take_pending_signal();

// Ends the run by SIGPIPE, as a write to a closed pipe would have, when
// `error_number` is EPIPE and the program watches SIGPIPE; returns otherwise.
void end_run_if_broken_pipe(int error_number);

// Around the making of a temporary file: from begin, which holds once the
// run is ending, to end, the signal thread waits before it removes the
// registered files, so that none is made after they were removed.
void begin_temporary_creation();
void end_temporary_creation();

// Registers `path` (which must stay as it is until it is unregistered) as a
// temporary file to remove when a signal ends the run: a handle, or -1 when
// every place is taken. Unregistering holds once the run is ending, so that
// the signal thread never reads a path that has gone.
int register_temporary(const std::string& path);
void unregister_temporary(int handle);
// The same for a folder of temporary files, removed with what it holds (one
// at a time; nothing below it is a folder): false when one is registered
// already.
bool register_temporary_folder(const std::string& path);
void unregister_temporary_folder();

// Whether a status line stands on standard error, a terminal, which a
// signal that ends the run clears before the program ends.
void note_status_line(bool shown);

}  // namespace stationdim
