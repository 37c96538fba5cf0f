// Station record text and scratch folders for the tests.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "stationdim/higuchi.h"
#include "stationdim/program/console.h"
#include "stationdim/program/disk.h"
#include "support/stop_disk.h"

namespace stationdim::fixture {

// One station record of fourteen numbers: the year at position 2 and the
// analysed value at position 8, the other positions filled as real archives are.
std::string record_line(double year, double value);

// The records of consecutive year runs, one record per value.
struct RunValues {
  double year;
  std::vector<double> values;
};
std::string station_records(const std::vector<RunValues>& runs);

// Year runs of two records each, from the year 1900 on, whose means are `means`.
std::string records_with_means(const std::vector<double>& means);

// 1, 2, ..., n.
std::vector<double> straight_line(int n);

// The estimator exactly as the method states it, one sub-series at a time,
// for a kmax already settled: L(k) for k = 1 .. kmax; and the dimension,
// with 1/L(k) in `curve`.
std::vector<double> reference_lengths(const std::vector<double>& x, int kmax);
double reference_dimension(const std::vector<double>& x, int kmax, std::vector<double>& curve);

// The whole content of the file at `path`.
std::string read_file(const std::string& path);

// The three programs as built.
struct Program {
  std::string name;
  std::string path;
};
extern const std::vector<Program> Programs;
// The last line of a run with errors or warnings on standard error:
// "PROGRAM: S stations, F failed, W warnings".
std::string run_summary(const std::string& program, int stations, int failed, int warnings,
                        int errors = 0);

// The path of the archive program `name`.
const std::string& path_of(const std::string& name);

// What the estimator gives for `series`: the dimension's text and the curve file.
struct Expected {
  std::string dimension;
  std::string curve;
  bool kmax_lowered = false;
};
// The estimate of `series` as a program shows it; a NaN in it is a gap.
Expected expected_for(const std::vector<double>& series, int kmax = DefaultKmax);

// An unnamed temporary file holding `text`, open for reading at its start.
struct TempFile {
  explicit TempFile(const std::string& text);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  std::FILE* file;
};

// A fresh temporary folder, removed with everything in it when the test ends.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  void write(const std::string& name, const std::string& content) const;
  // Every regular file of the folder, by name, with its content.
  std::map<std::string, std::string> files() const;

 private:
  std::string path_;
};

// Makes `folder` the working folder for the lifetime of this object.
class InFolder {
 public:
  explicit InFolder(const ScratchFolder& folder);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  std::string previous_;
};

// A Console whose two streams are temporary files, for reading back.
struct ScratchConsole {
  ScratchConsole();
  ~ScratchConsole();
  std::string out() const;
  std::string err() const;

  std::FILE* out_file;
  std::FILE* err_file;
  Console console;
};

struct ProgramRun {
  int status = -1;  // the exit status, or 128 + the signal that ended the program
  std::string out;
  std::string err;
};

// How a program is run besides its folder.
struct RunOptions {
  std::vector<std::string> arguments;
  // Standard output goes to this file instead of being captured.
  std::string stdout_path;
  // Standard input comes from this file rather than /dev/null.
  std::string stdin_path = "/dev/null";
  // Standard output is a pipe whose reader has gone, as under `| head`.
  bool stdout_to_closed_pipe = false;
  // Where given, the program runs in process, its every file operation
  // through this disk, rather than as the built program: a disk that fails
  // as a test says, or one that stops the program at a step, where
  // `when_stopped` runs (it may change files or send a signal) before the
  // program is continued.
  std::shared_ptr<Disk> disk;
  std::function<void(pid_t)> when_stopped;
  // A program still running after this many seconds is killed (SIGKILL), so
  // that a hang fails its test; 0 for no limit.
  int timeout_seconds = 0;
};

// Options that stop the program between the passes over `file` and run
// `when_stopped` there.
RunOptions stopped_between_passes(const std::string& file, std::function<void(pid_t)> when_stopped);

// Options that stop the program at `step` for `file` and run `when_stopped`
// there, with a limit of 30 seconds on the run.
RunOptions stopped_at(Step step, const std::string& file, std::function<void(pid_t)> when_stopped);

// Runs the program at `path` (one of the suite's, by its name) in this
// process with the command line `argv`, every file operation through
// `disk`: its exit status. For a forked child of a test, which then ends.
int run_in_process(const std::string& path, std::vector<char*> argv, Disk& disk);

// Runs `program` in `folder`.
ProgramRun run_in_folder(const std::string& program, const ScratchFolder& folder,
                         const RunOptions& options);
ProgramRun run_in_folder(const std::string& program, const ScratchFolder& folder,
                         const std::vector<std::string>& arguments = {},
                         const std::string& stdout_path = "");

}  // namespace stationdim::fixture
