// What the file system can do to the three programs: a full disk under
// standard output or a result file, a folder where a file should be, inputs
// that cannot be read, a folder that cannot be written. Each program reports
// it, ends with status 1, and leaves no result that looks valid but is not.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/faulty_disk.h"
#include "support/fixtures.h"

namespace stationdim {
namespace {

using fixture::ProgramRun;
using fixture::ScratchFolder;
namespace fs = std::filesystem;

using fixture::path_of;
using fixture::Programs;
using Files = std::map<std::string, std::string>;

// A folder every program can work on: one station with record and per-year files.
void write_station(const ScratchFolder& folder) {
  std::vector<fixture::RunValues> runs;
  for (int year = 1900; year < 1960; ++year) {
    runs.push_back({static_cast<double>(year), {}});
    for (int j = 0; j < 10; ++j)
      runs.back().values.push_back((year * 7 + j * j) % 13 + year - 1900.0);
  }
  folder.write("inform2.dat", "99 1 2\n");
  folder.write("F99v4.m02", fixture::station_records(runs));
  folder.write("F99v4.dat", "1900 1.5\n");
}

// What a program shows and leaves in a sound folder of one station.
struct Outcome {
  std::string out;
  Files files;
};

Outcome sound_run(const std::string& program) {
  ScratchFolder folder;
  write_station(folder);
  ProgramRun run = fixture::run_in_folder(path_of(program), folder);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  return {run.out, folder.files()};
}

TEST(Faults, StandardOutputOnAFullDisk) {
  for (const auto& [name, path] : Programs) {
    SCOPED_TRACE(name);
    ScratchFolder folder;
    write_station(folder);
    ProgramRun run = fixture::run_in_folder(path, folder, {}, "/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, name + ": cannot write standard output: No space left on device\n" +
                           fixture::run_summary(name, 1, 0, 0, 1));
    // The results are written all the same.
    EXPECT_EQ(folder.files(), sound_run(name).files);
  }
  ScratchFolder folder;
  ProgramRun run = fixture::run_in_folder(PERYEARDIM_PATH, folder, {"--help"}, "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "peryeardim: cannot write standard output: No space left on device\n");
}

TEST(Faults, InputThatIsNoRegularFile) {
  enum class Kind { Folder, Pipe, Device };  // made in place of the file
  const struct {
    std::string program;
    std::string file;
    Kind kind;
    std::string err;
    std::string out;
    Files created;  // the files the run creates or changes
  } cases[] = {
      {"yearavgdim",
       "inform2.dat",
       Kind::Folder,
       "yearavgdim: cannot read inform2.dat: Is a directory\n",
       "",
       {}},
      {"yearavgdim",
       "F99v4.m02",
       Kind::Folder,
       "yearavgdim: cannot read F99v4.m02: Is a directory\n",
       "reading file F99v4.m02...\n",
       {{"inf_fr_ye.dat", ""}}},
      // The first pass failed: the per-year file of an earlier run stays.
      {"peryeardim",
       "F99v4.m02",
       Kind::Folder,
       "peryeardim: cannot read F99v4.m02: Is a directory\n",
       "reading file F99v4.m02...\n",
       {}},
      {"dimsummary",
       "F99v4.dat",
       Kind::Folder,
       "dimsummary: cannot read F99v4.dat: Is a directory\n",
       "reading file F99v4.dat...\n",
       {{"inf_fr_m.dat", ""}}},
      // A pipe with no writer would make a reader wait for ever.
      {"peryeardim",
       "F99v4.m02",
       Kind::Pipe,
       "peryeardim: cannot read F99v4.m02: not a regular file\n",
       "reading file F99v4.m02...\n",
       {}},
      {"yearavgdim",
       "F99v4.m02",
       Kind::Pipe,
       "yearavgdim: cannot read F99v4.m02: not a regular file\n",
       "reading file F99v4.m02...\n",
       {{"inf_fr_ye.dat", ""}}},
      {"dimsummary",
       "inform2.dat",
       Kind::Device,
       "dimsummary: cannot read inform2.dat: not a regular file\n",
       "",
       {}},
      {"peryeardim",
       "F99v4.m02",
       Kind::Device,
       "peryeardim: cannot read F99v4.m02: not a regular file\n",
       "reading file F99v4.m02...\n",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    ScratchFolder folder;
    write_station(folder);
    const std::string path = folder.path() + "/" + c.file;
    fs::remove(path);
    if (c.kind == Kind::Folder) fs::create_directory(path);
    if (c.kind == Kind::Pipe) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    if (c.kind == Kind::Device) fs::create_symlink("/dev/zero", path);
    folder.write("inf_fr_ye.dat", "earlier\n");
    folder.write("inf_fr_m.dat", "earlier\n");
    Files expected = folder.files();
    for (const auto& [name, content] : c.created) expected[name] = content;
    ProgramRun run = fixture::run_in_folder(path_of(c.program), folder);
    EXPECT_EQ(run.status, 1);
    // A station list that cannot be read ends the run before it starts.
    EXPECT_EQ(run.err,
              c.err + (c.file == "inform2.dat" ? "" : fixture::run_summary(c.program, 1, 1, 0)));
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(folder.files(), expected);
  }
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

TEST(Faults, FileOfNulBytesIsAMalformedNumberNotAnEndlessOne) {
  // A sparse file: 64 MiB of NUL bytes without a byte of white space.
  ScratchFolder folder;
  write_station(folder);
  folder.write("inf_fr_ye.dat", "earlier\n");
  fs::resize_file(folder.path() + "/F99v4.m02", 0);
  fs::resize_file(folder.path() + "/F99v4.m02", std::uintmax_t{64} << 20);
  ProgramRun run = fixture::run_in_folder(YEARAVGDIM_PATH, folder);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "yearavgdim: F99v4.m02:1: malformed number '" + repeated("\\x00", 40) +
                         "...' (longer than 1024 bytes)\n" +
                         fixture::run_summary("yearavgdim", 1, 1, 0));
  EXPECT_EQ(folder.files().at("inf_fr_ye.dat"), "");
}

TEST(Faults, ResultFileThatCannotBeWritten) {
  enum class Blocked { ByFolder, ByFullDisk };  // a folder in its place; a link to /dev/full
  enum class Left { Folder, Link };             // what stands at its name afterwards
  const struct {
    std::string program;
    std::string file;
    Blocked blocked;
    std::string err;
    Left left;
  } cases[] = {
      {"yearavgdim", "inf_fr_ye.dat", Blocked::ByFolder,
       "yearavgdim: cannot create inf_fr_ye.dat: Is a directory\n", Left::Folder},
      {"yearavgdim", "higuchi.dat", Blocked::ByFolder,
       "yearavgdim: cannot create higuchi.dat: Is a directory\n", Left::Folder},
      {"peryeardim", "F99v4.dat", Blocked::ByFolder,
       "peryeardim: cannot create F99v4.dat: Is a directory\n", Left::Folder},
      {"peryeardim", "higuchi.dat", Blocked::ByFolder,
       "peryeardim: cannot create higuchi.dat: Is a directory\n", Left::Folder},
      {"dimsummary", "inf_fr_m.dat", Blocked::ByFolder,
       "dimsummary: cannot create inf_fr_m.dat: Is a directory\n", Left::Folder},
      {"yearavgdim", "inf_fr_ye.dat", Blocked::ByFullDisk,
       "yearavgdim: cannot write inf_fr_ye.dat: No space left on device\n", Left::Link},
      {"yearavgdim", "higuchi.dat", Blocked::ByFullDisk,
       "yearavgdim: cannot write higuchi.dat: No space left on device\n", Left::Link},
      {"peryeardim", "F99v4.dat", Blocked::ByFullDisk,
       "peryeardim: cannot write F99v4.dat: No space left on device\n", Left::Link},
      {"peryeardim", "higuchi.dat", Blocked::ByFullDisk,
       "peryeardim: cannot write higuchi.dat: No space left on device\n", Left::Link},
      {"dimsummary", "inf_fr_m.dat", Blocked::ByFullDisk,
       "dimsummary: cannot write inf_fr_m.dat: No space left on device\n", Left::Link},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    ScratchFolder folder;
    write_station(folder);
    const std::string blocked = folder.path() + "/" + c.file;
    fs::remove(blocked);
    if (c.blocked == Blocked::ByFolder) {
      fs::create_directory(blocked);
    } else {
      fs::create_symlink("/dev/full", blocked);
    }
    ProgramRun run = fixture::run_in_folder(path_of(c.program), folder);
    EXPECT_EQ(run.status, 1);
    // Only a per-year file is a station's own result; any other is the run's.
    const int failed = c.file == "F99v4.dat" ? 1 : 0;
    EXPECT_EQ(run.err, c.err + fixture::run_summary(c.program, 1, failed, 0, 1 - failed));
    // The console still shows every result, and every other file is written.
    Outcome sound = sound_run(c.program);
    sound.files.erase(c.file);
    EXPECT_EQ(run.out, sound.out);
    EXPECT_EQ(folder.files(), sound.files);
    EXPECT_EQ(fs::is_directory(fs::symlink_status(blocked)), c.left == Left::Folder);
    EXPECT_EQ(fs::is_symlink(blocked), c.left == Left::Link);
  }
}

// A result name that is a pipe no one reads would make the run wait for
// ever; it is an error at once, and the run goes on.
TEST(Faults, ResultThatIsAPipeWithoutAReader) {
  ScratchFolder folder;
  write_station(folder);
  fs::remove(folder.path() + "/F99v4.dat");
  ASSERT_EQ(mkfifo((folder.path() + "/F99v4.dat").c_str(), 0600), 0);
  fixture::RunOptions options;
  options.timeout_seconds = 30;
  ProgramRun run = fixture::run_in_folder(PERYEARDIM_PATH, folder, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "peryeardim: cannot create F99v4.dat: No such device or address\n" +
                         fixture::run_summary("peryeardim", 1, 1, 0));
  EXPECT_EQ(run.out, sound_run("peryeardim").out);
  EXPECT_TRUE(fs::is_fifo(folder.path() + "/F99v4.dat"));
}

// A run in process whose disk fails as `disk` says: a fault that needs no
// root, no other user and no file system of its own.
fixture::RunOptions failing(int operations, int reason, const std::string& where = "") {
  fixture::RunOptions options;
  options.disk = std::make_shared<fixture::FaultyDisk>(operations, reason, where);
  return options;
}

TEST(Faults, StationFileThatIsThereButDoesNotOpen) {
  enum class Fault { Unreadable, DanglingLink, LinkLoop };
  const struct {
    std::string program;
    std::string file;
    Fault fault;
    std::string reason;
  } cases[] = {
      {"yearavgdim", "F99v4.m02", Fault::Unreadable, "Permission denied"},
      {"peryeardim", "F99v4.m02", Fault::Unreadable, "Permission denied"},
      {"dimsummary", "F99v4.dat", Fault::Unreadable, "Permission denied"},
      {"yearavgdim", "F99v4.m02", Fault::DanglingLink, "No such file or directory"},
      {"dimsummary", "F99v4.dat", Fault::DanglingLink, "No such file or directory"},
      {"yearavgdim", "F99v4.m02", Fault::LinkLoop, "Too many levels of symbolic links"},
      {"dimsummary", "F99v4.dat", Fault::LinkLoop, "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + c.reason);
    ScratchFolder folder;
    write_station(folder);
    const std::string path = folder.path() + "/" + c.file;
    fixture::RunOptions options;
    if (c.fault == Fault::Unreadable) {
      // The file is there, and its opening is refused.
      options = failing(fixture::FaultyDisk::Open, EACCES, c.file);
    } else {
      fs::remove(path);
      fs::create_symlink(c.fault == Fault::DanglingLink ? "nowhere" : c.file, path);
    }
    ProgramRun run = fixture::run_in_folder(path_of(c.program), folder, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.program + ": cannot open " + c.file + ": " + c.reason + "\n" +
                           fixture::run_summary(c.program, 1, 1, 0));
    EXPECT_EQ(run.out, "reading file " + c.file + "...\n");
    if (c.program == "peryeardim") {
      EXPECT_EQ(folder.files().at("F99v4.dat"), "1900 1.5\n");
    }
  }
}

// A folder that may not be written: no result can be made in it.
TEST(Faults, FolderWithoutWritePermission) {
  ScratchFolder folder;
  write_station(folder);
  folder.write("inf_fr_ye.dat", "earlier\n");
  ProgramRun run = fixture::run_in_folder(
      YEARAVGDIM_PATH, folder,
      failing(fixture::FaultyDisk::Create | fixture::FaultyDisk::Access, EACCES));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "yearavgdim: cannot create inf_fr_ye.dat: Permission denied\n"
            "yearavgdim: cannot create higuchi.dat: Permission denied\n" +
                fixture::run_summary("yearavgdim", 1, 0, 0, 2));
  EXPECT_TRUE(run.out.starts_with("reading file F99v4.m02...\nwriting file inf_fr_ye.dat...\n\n"));
  EXPECT_EQ(folder.files().at("inf_fr_ye.dat"), "earlier\n");
}

// Whether the suite runs again with the archive programs at several jobs.
bool several_jobs() { return std::getenv("STATIONDIM_TEST_JOBS") != nullptr; }

// Results of an earlier run, which a failed or interrupted run must leave as
// they are.
const Files Earlier = {{"inf_fr_ye.dat", "earlier\n"},
                       {"inf_fr_m.dat", "earlier\n"},
                       {"higuchi.dat", "1 0.5\n"},
                       {"F99v4.dat", "1900 1.5\n"}};

TEST(Faults, FullDiskLeavesEveryEarlierResultAsItWas) {
  const struct {
    std::string program;
    std::string err;
  } cases[] = {
      {"yearavgdim",
       "yearavgdim: cannot write inf_fr_ye.dat: No space left on device\n"
       "yearavgdim: cannot write higuchi.dat: No space left on device\n"},
      {"peryeardim",
       "peryeardim: cannot write F99v4.dat: No space left on device\n"
       "peryeardim: cannot write higuchi.dat: No space left on device\n"},
      {"dimsummary", "dimsummary: cannot write inf_fr_m.dat: No space left on device\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    ScratchFolder folder;
    write_station(folder);
    for (const auto& [name, content] : Earlier) folder.write(name, content);
    const Files before = folder.files();
    ProgramRun run = fixture::run_in_folder(path_of(c.program), folder,
                                            failing(fixture::FaultyDisk::Write, ENOSPC));
    EXPECT_EQ(run.status, 1);
    const int failed = c.program == "peryeardim" ? 1 : 0;  // its per-year file
    // The others the run's: the summary or curve file of each.
    const int errors = static_cast<int>(std::count(c.err.begin(), c.err.end(), '\n')) - failed;
    EXPECT_EQ(run.err, c.err + fixture::run_summary(c.program, 1, failed, 0, errors));
    EXPECT_EQ(run.out, sound_run(c.program).out);
    EXPECT_EQ(folder.files(), before);
  }
}

// One station with year runs enough for tens of kilobytes of console output.
void write_long_station(const ScratchFolder& folder) {
  std::vector<fixture::RunValues> runs;
  for (int year = 0; year < 700; ++year) runs.push_back({1300.0 + year, {1, 3, 2, 5, 4, 6}});
  folder.write("inform2.dat", "99 1 2\n");
  folder.write("F99v4.m02", fixture::station_records(runs));
}

TEST(Faults, InterruptedRunLeavesNoPartialFile) {
  const struct {
    std::string program;
    int signal;  // sent between the passes over the second station's file
  } cases[] = {{"peryeardim", SIGINT},
               {"peryeardim", SIGTERM},
               {"peryeardim", SIGHUP},
               {"yearavgdim", SIGINT},
               {"yearavgdim", SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + std::to_string(c.signal));
    ScratchFolder folder;
    write_station(folder);
    folder.write("inform2.dat", "98 1 2\n99 1 2\n");
    folder.write("F98v4.m02", folder.files().at("F99v4.m02"));
    for (const auto& [name, content] : Earlier) folder.write(name, content);
    Files expected = folder.files();
    ProgramRun run =
        fixture::run_in_folder(path_of(c.program), folder,
                               fixture::stopped_between_passes(
                                   "F99v4.m02", [&](pid_t program) { kill(program, c.signal); }));
    EXPECT_EQ(run.status, 128 + c.signal);
    // The first station's per-year file is complete (handled one station at
    // a time, it always is). Several at once, either may not be there yet, or
    // the second's may be complete already, its worker having finished
    // before the signal was handled. Nothing else changed.
    Files files = folder.files();
    if (c.program == "peryeardim") {
      const std::string complete = sound_run("peryeardim").files.at("F99v4.dat");
      if (files.count("F98v4.dat") != 0 || !several_jobs()) expected["F98v4.dat"] = complete;
      if (several_jobs() && files["F99v4.dat"] == complete) expected["F99v4.dat"] = complete;
    }
    EXPECT_EQ(files, expected);
  }
}

// A signal that comes while a result file is being made, or while a finished
// one is renamed into place, ends the run by that signal, promptly, and
// leaves no temporary file: each result is as it was or this run's whole
// file. (A handler that waited on the interrupted step hung here for good.)
TEST(Signals, InterruptedWhileAResultFileIsMadeOrRenamed) {
  const struct {
    std::string program;
    fixture::Step step;
    std::string file;
    int signal;
  } cases[] = {
      {"peryeardim", fixture::Step::Creating, "F99v4.dat", SIGINT},
      {"peryeardim", fixture::Step::Creating, "F99v4.dat", SIGTERM},
      {"peryeardim", fixture::Step::Creating, "higuchi.dat", SIGINT},
      {"yearavgdim", fixture::Step::Creating, "inf_fr_ye.dat", SIGINT},
      {"yearavgdim", fixture::Step::Creating, "inf_fr_ye.dat", SIGHUP},
      {"dimsummary", fixture::Step::Creating, "inf_fr_m.dat", SIGTERM},
      {"peryeardim", fixture::Step::Placing, "F98v4.dat", SIGINT},
      {"peryeardim", fixture::Step::Placing, "F99v4.dat", SIGTERM},
      {"yearavgdim", fixture::Step::Placing, "inf_fr_ye.dat", SIGTERM},
      {"yearavgdim", fixture::Step::Placing, "higuchi.dat", SIGINT},
  };
  // Two stations, and the results of an earlier run.
  const auto prepare = [](const ScratchFolder& folder) {
    write_station(folder);
    folder.write("inform2.dat", "98 1 2\n99 1 2\n");
    folder.write("F98v4.m02", folder.files().at("F99v4.m02"));
    for (const auto& [name, content] : Earlier) folder.write(name, content);
    folder.write("F98v4.dat", "1900 1.5\n");
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program + " " + std::to_string(static_cast<int>(c.step)) + " " + c.file + " " +
                 std::to_string(c.signal));
    ScratchFolder whole;
    prepare(whole);
    ASSERT_EQ(fixture::run_in_folder(path_of(c.program), whole).status, 0);
    const Files sound = whole.files();
    ScratchFolder folder;
    prepare(folder);
    const Files before = folder.files();
    bool stopped = false;
    ProgramRun run = fixture::run_in_folder(path_of(c.program), folder,
                                            fixture::stopped_at(c.step, c.file, [&](pid_t program) {
                                              stopped = true;
                                              kill(program, c.signal);
                                            }));
    EXPECT_TRUE(stopped);
    EXPECT_EQ(run.status, 128 + c.signal);
    // Every file is as it was or as a whole run of this program writes it.
    for (const auto& [name, content] : folder.files()) {
      SCOPED_TRACE(name);
      const bool earlier = before.count(name) != 0 && before.at(name) == content;
      const bool complete = sound.count(name) != 0 && sound.at(name) == content;
      EXPECT_TRUE(earlier || complete);
    }
    EXPECT_EQ(folder.files().size(), before.size());
  }
}

// Two runs in one folder would mix their results: while one runs, another
// program of the suite started there stops before it reads or writes anything.
TEST(Faults, ASecondRunInTheSameFolderStopsAtOnce) {
  ScratchFolder folder;
  write_station(folder);
  const std::string name = fs::canonical(folder.path()).string();
  std::vector<ProgramRun> second;
  ProgramRun first = fixture::run_in_folder(
      PERYEARDIM_PATH, folder, fixture::stopped_between_passes("F99v4.m02", [&](pid_t) {
        const Files during = folder.files();
        for (const auto& [program, path] : fixture::Programs) {
          second.push_back(fixture::run_in_folder(path, folder));
          EXPECT_EQ(second.back().err, program + ": " + name +
                                           ": another run is writing its results in this folder\n");
        }
        EXPECT_EQ(folder.files(), during);
      }));
  ASSERT_EQ(second.size(), fixture::Programs.size());
  for (const ProgramRun& run : second) {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
  }
  // The first run goes on as if alone, and so does a run after it.
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(folder.files(), sound_run("peryeardim").files);
  EXPECT_EQ(fixture::run_in_folder(DIMSUMMARY_PATH, folder).status, 0);
}

TEST(Faults, StandardOutputThatIsABrokenPipe) {
  // As under "| head": the run ends with SIGPIPE once its console output
  // fills a buffer, mid-station, and leaves the earlier results.
  for (const std::string program : {"peryeardim", "dimsummary"}) {
    SCOPED_TRACE(program);
    ScratchFolder folder;
    if (program == "peryeardim") {
      write_long_station(folder);
    } else {
      std::string list;
      for (int station = 1; station <= 300; ++station) list += std::to_string(station) + " 1 2\n";
      folder.write("inform2.dat", list);
    }
    for (const auto& [name, content] : Earlier) folder.write(name, content);
    Files expected = folder.files();
    fixture::RunOptions options;
    options.stdout_to_closed_pipe = true;
    ProgramRun run = fixture::run_in_folder(path_of(program), folder, options);
    EXPECT_EQ(run.status, 128 + SIGPIPE);
    EXPECT_EQ(folder.files(), expected);
  }
}

}  // namespace
}  // namespace stationdim
