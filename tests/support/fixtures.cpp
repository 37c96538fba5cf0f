#include "support/fixtures.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "stationdim/higuchi.h"
#include "stationdim/number_text.h"

namespace stationdim::fixture {

namespace fs = std::filesystem;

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
  for (double mean : means) runs.push_back({year++, {mean - 0.5, mean + 0.5}});
  return station_records(runs);
}

std::vector<double> straight_line(int n) {
  std::vector<double> x;
  for (int j = 1; j <= n; ++j) x.push_back(j);
  return x;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

const std::vector<Program> Programs = {{"yearavgdim", YEARAVGDIM_PATH},
                                       {"peryeardim", PERYEARDIM_PATH},
                                       {"dimsummary", DIMSUMMARY_PATH}};

Expected expected_for(const std::vector<double>& series) {
  int kmax = DefaultKmax;
  std::vector<double> curve;
  HiguchiEstimate estimate = higuchi_dimension(series, kmax, curve);
  return {format_number(estimate.dimension), curve_file_text(curve), estimate.kmax_lowered};
}

TempFile::TempFile(const std::string& text) : file(std::tmpfile()) {
  if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size()) {
    throw std::runtime_error("cannot write a temporary file");
  }
  std::rewind(file);
}

TempFile::~TempFile() { std::fclose(file); }

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "stationdim-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  // A test may have taken write permission away; give it back to clean up.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::string& name, const std::string& content) const {
  std::ofstream out(fs::path(path_) / name, std::ios::binary);
  out << content;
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

ChangingFile::ChangingFile(const ScratchFolder& folder, const std::string& name, std::string first,
                           std::string second)
    : path_(folder.path() + "/" + name) {
  if (mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // The reader's close of its first pass, seen through inotify: only then may
    // the second content be offered, or it would run on in the first stream.
    int closes = inotify_init();
    if (closes < 0 || inotify_add_watch(closes, path_.c_str(), IN_CLOSE_NOWRITE) < 0) _exit(1);
    for (const std::string* content : {&first, &second}) {
      if (content == &second) {
        alignas(inotify_event) char event[sizeof(inotify_event) + 256];
        if (read(closes, event, sizeof event) <= 0) _exit(1);
      }
      int fd = open(path_.c_str(), O_WRONLY);  // waits for the reader
      if (fd < 0) _exit(1);
      std::size_t done = 0;
      while (done < content->size()) {
        ssize_t wrote = ::write(fd, content->data() + done, content->size() - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
      }
      close(fd);
    }
    _exit(0);
  }
  writer_ = child;
}

ChangingFile::~ChangingFile() {
  kill(writer_, SIGKILL);
  waitpid(writer_, nullptr, 0);
  unlink(path_.c_str());
}

ProgramRun run_in_folder(const std::string& program, const ScratchFolder& folder,
                         const std::vector<std::string>& arguments,
                         const std::string& stdout_path) {
  // Captured streams live beside the scratch folder, never in it.
  ScratchFolder capture;
  std::string out_path = stdout_path.empty() ? capture.path() + "/out" : stdout_path;
  std::string err_path = capture.path() + "/err";
  pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int none = open("/dev/null", O_RDONLY);
    if (out < 0 || err < 0 || none < 0 || chdir(folder.path().c_str()) != 0) _exit(127);
    dup2(none, 0);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ProgramRun run;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (stdout_path.empty()) run.out = read_file(out_path);
  run.err = read_file(err_path);
  return run;
}

}  // namespace stationdim::fixture
