#include "support/fixtures.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "stationdim/higuchi.h"
#include "stationdim/natural_log.h"
#include "stationdim/number_text.h"
#include "stationdim/program/programs.h"

namespace stationdim::fixture {

namespace fs = std::filesystem;

// A record is 14 numbers with the year second and the value eighth. Both are written with 17
// digits, because tests compare what is read back exactly.
std::string record_line(double year, double value) {
  return "27612 " + format_number(year, 17) + " 1 15 12.5 -3.2 0 " + format_number(value, 17) +
         " 0 1 0 0 1013.2 7\n";
}

std::string station_records(const std::vector<RunValues>& runs) {
  std::string text;
  for (const RunValues& run : runs) {
    for (double value : run.values) text += record_line(run.year, value);
  }
  return text;
}

std::string records_with_means(const std::vector<double>& means) {
  std::vector<RunValues> runs;
  double year = 1900;
  // Two values half a unit either side average to the mean: 3 gives 2.5 and 3.5. Each mean gets
  // its own year from 1900 on, so neighbours never join into one run.
  for (double mean : means) runs.push_back({year++, {mean - 0.5, mean + 0.5}});
  return station_records(runs);
}

// For this series reference_lengths gives (n - 1) / k, up to rounding: with n = 100 and k = 2 that
// is 49.5. Its inverse grows in proportion to k, so the dimension is 1.
std::vector<double> straight_line(int n) {
  std::vector<double> x;
  for (int j = 1; j <= n; ++j) x.push_back(j);
  return x;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Without this check a missing file would look like an empty one.
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

const std::vector<Program> Programs = {{"yearavgdim", YEARAVGDIM_PATH},
                                       {"peryeardim", PERYEARDIM_PATH},
                                       {"dimsummary", DIMSUMMARY_PATH}};

std::string run_summary(const std::string& program, int stations, int failed, int warnings,
                        int errors) {
  return program + ": " + std::to_string(stations) +
         (stations == 1 ? " station, " : " stations, ") + std::to_string(failed) + " failed, " +
         std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
         (errors == 0 ? "" : ", " + std::to_string(errors) + (errors == 1 ? " error" : " errors")) +
         "\n";
}

const std::string& path_of(const std::string& name) {
  for (const Program& program : Programs) {
    if (program.name == name) return program.path;
  }
  throw std::invalid_argument(name);
}

Expected expected_for(const std::vector<double>& series, int kmax) {
  std::vector<double> curve;
  // A NaN of an expected series is a gap; without one this is the plain estimate.
  HiguchiEstimate estimate = higuchi_dimension(series, kmax, curve, NanSamples::Gaps);
  return {format_number(estimate.dimension), curve_file_text(curve), estimate.kmax_lowered};
}

TempFile::TempFile(const std::string& text) : file(std::tmpfile()) {
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
    throw std::runtime_error("cannot write a temporary file");
  }
  std::rewind(file);
}

TempFile::~TempFile() { std::fclose(file); }

// The estimator exactly as the method states it, one sub-series at a time.
std::vector<double> reference_lengths(const std::vector<double>& x, int kmax) {
  const int n = static_cast<int>(x.size());
  std::vector<double> lengths(static_cast<std::size_t>(kmax), 0.0);
  for (int k = 1; k <= kmax; ++k) {
    double entry = 0.0;
    for (int m = 1; m <= k; ++m) {
      // Counts the whole steps of length k that fit from point m: n = 10, k = 3, m = 2 gives 2,
      // for the points 2, 5 and 8. It must not be 0, or the division below is 0 / 0, so kmax may
      // be at most n / 2.
      int steps = (n - m) / k;
      double s = 0.0;
      for (int i = 1; i <= steps; ++i) {
        // The formula counts points from 1 and the vector from 0, hence the - 1.
        s += std::fabs(x[static_cast<std::size_t>(m + i * k - 1)] -
                       x[static_cast<std::size_t>(m + (i - 1) * k - 1)]);
      }
      // Scales the part covered to the whole series: in the example above the steps span 6 of the
      // 9 intervals, so the sum is multiplied by 9 / 6.
      entry += static_cast<double>(n - 1) * s / static_cast<double>(steps * k);
    }
    // One factor k averages over the k starting points, the other belongs to the definition of the
    // length.
    lengths[static_cast<std::size_t>(k - 1)] = entry / static_cast<double>(k * k);
  }
  return lengths;
}

double reference_dimension(const std::vector<double>& x, int kmax, std::vector<double>& curve) {
  curve = reference_lengths(x, kmax);
  // With inverse lengths the fitted slope is the dimension itself, without a change of sign.
  for (double& y : curve) y = 1.0 / y;
  double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
  for (int k = 1; k <= kmax; ++k) {
    double a = natural_log(static_cast<double>(k));
    double b = natural_log(curve[static_cast<std::size_t>(k - 1)]);
    s1 += a;
    s2 += a * a;
    s3 += a * b;
    s4 += b;
  }
  // The least-squares slope of b over a. For kmax = 1 the only a is log 1 = 0 and q is 0, so at
  // least two points are needed.
  double q = kmax * s2 - s1 * s1;
  return (kmax * s3 - s1 * s4) / q;
}

ScratchFolder::ScratchFolder() {
  // mkdtemp replaces the X's in place, so the pattern must be a writable string.
  std::string pattern = (fs::temp_directory_path() / "stationdim-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // Errors go into a variable nobody reads, because an exception leaving a destructor would end
  // the test process.
  std::error_code ignored;
  // A test may have taken write permission away; give it back to clean up.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::string& name, const std::string& content) const {
  std::ofstream out(fs::path(path_) / name, std::ios::binary);
  out << content;
  // One check covers a failed open as well, since writing to an unopened stream leaves it in a
  // failed state.
  if (!out) throw std::runtime_error("cannot write fixture " + name);
}

std::map<std::string, std::string> ScratchFolder::files() const {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::directory_iterator(path_)) {
    if (entry.is_regular_file())
      out[entry.path().filename().string()] = read_file(entry.path().string());
  }
  return out;
}

// The current folder belongs to the whole process, so it is noted before the change and put back
// by the destructor.
InFolder::InFolder(const ScratchFolder& folder) : previous_(fs::current_path().string()) {
  fs::current_path(folder.path());
}

InFolder::~InFolder() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

ScratchConsole::ScratchConsole()
    : out_file(std::tmpfile()), err_file(std::tmpfile()), console("test", out_file, err_file) {}

ScratchConsole::~ScratchConsole() {
  std::fclose(out_file);
  std::fclose(err_file);
}

static std::string read_back(std::FILE* file) {
  // Pending output is flushed before reading. Reading to the end leaves the stream where later
  // writes append, so the text can be fetched repeatedly and always starts from the first byte.
  std::fflush(file);
  std::string text;
  std::rewind(file);
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  return text;
}

std::string ScratchConsole::out() const { return read_back(out_file); }
std::string ScratchConsole::err() const { return read_back(err_file); }

namespace {

// The child's side of run_in_folder: streams, user, folder, then the program.
[[noreturn]] void start_program(const std::string& program, const ScratchFolder& folder,
                                const RunOptions& options, const std::string& out_path,
                                const std::string& err_path) {
  int out = -1;
  if (options.stdout_to_closed_pipe) {
    int ends[2];
    if (pipe(ends) != 0) _exit(127);
    close(ends[0]);
    out = ends[1];
  } else {
    out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  int none = open(options.stdin_path.c_str(), O_RDONLY);
  if (out < 0 || err < 0 || none < 0) _exit(127);
  dup2(none, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (chdir(folder.path().c_str()) != 0) _exit(127);
  // A signal ignored by the test runner would stay ignored in the program.
  signal(SIGPIPE, SIG_DFL);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  // The whole suite runs again with the archive programs at several jobs,
  // where every result must be the same.
  static std::string jobs;
  const char* test_jobs = std::getenv("STATIONDIM_TEST_JOBS");
  const std::string base = fs::path(program).filename().string();
  const bool archive_program = base == "yearavgdim" || base == "peryeardim" || base == "dimsummary";
  if (test_jobs != nullptr && archive_program) {
    jobs = std::string("--jobs=") + test_jobs;
    argv.push_back(jobs.data());
  }
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  if (options.disk) {
    const int status = run_in_process(program, argv, *options.disk);
    // What the program wrote with stdio, out before the child ends.
    (void)std::fflush(nullptr);
    _exit(status);
  }
  execv(argv.front(), argv.data());
  _exit(127);
}

}  // namespace

int run_in_process(const std::string& path, std::vector<char*> argv, Disk& disk) {
  const std::string name = fs::path(path).filename().string();
  if (argv.empty() || argv.back() != nullptr) argv.push_back(nullptr);
  const int argc = static_cast<int>(argv.size()) - 1;
  if (name == "peryeardim") return run_peryeardim(argc, argv.data(), disk);
  if (name == "yearavgdim") return run_yearavgdim(argc, argv.data(), disk);
  if (name == "dimsummary") return run_dimsummary(argc, argv.data(), disk);
  if (name == "dimimport") return run_dimimport(argc, argv.data(), disk);
  return 127;
}

ProgramRun run_in_folder(const std::string& program, const ScratchFolder& folder,
                         const RunOptions& options) {
  // Captured streams live beside the scratch folder, never in it.
  ScratchFolder capture;
  std::string out_path =
      options.stdout_path.empty() ? capture.path() + "/out" : options.stdout_path;
  std::string err_path = capture.path() + "/err";
  // A child that runs the program in process would write the test's own
  // buffered output again.
  (void)std::fflush(nullptr);
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) start_program(program, folder, options, out_path, err_path);
  int status = 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(options.timeout_seconds);
  for (;;) {
    const int flags = WUNTRACED | (options.timeout_seconds > 0 ? WNOHANG : 0);
    if (waitpid(child, &status, flags) == 0) {
      if (std::chrono::steady_clock::now() > deadline) kill(child, SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (!WIFSTOPPED(status)) break;
    if (options.when_stopped) options.when_stopped(child);
    kill(child, SIGCONT);
  }
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (options.stdout_path.empty() && !options.stdout_to_closed_pipe) run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

ProgramRun run_in_folder(const std::string& program, const ScratchFolder& folder,
                         const std::vector<std::string>& arguments,
                         const std::string& stdout_path) {
  RunOptions options;
  options.arguments = arguments;
  options.stdout_path = stdout_path;
  return run_in_folder(program, folder, options);
}

RunOptions stopped_at(Step step, const std::string& file, std::function<void(pid_t)> when_stopped) {
  RunOptions options;
  options.disk = std::make_shared<StopDisk>(step, file);
  options.when_stopped = std::move(when_stopped);
  options.timeout_seconds = 30;
  return options;
}

RunOptions stopped_between_passes(const std::string& file,
                                  std::function<void(pid_t)> when_stopped) {
  RunOptions options;
  options.disk = std::make_shared<StopDisk>(Step::BetweenPasses, file);
  options.when_stopped = std::move(when_stopped);
  return options;
}

}  // namespace stationdim::fixture
