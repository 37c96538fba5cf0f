// What the file system can do to the three programs: a full disk under
// standard output or a result file, a folder where a file should be, inputs
// that cannot be read, a folder that cannot be written. Each program reports
// it, ends with status 1, and leaves no result that looks valid but is not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace stationdim {
namespace {

using fixture::ProgramRun;
using fixture::ScratchFolder;
namespace fs = std::filesystem;

using fixture::Programs;
using Files = std::map<std::string, std::string>;

const std::string& path_of(const std::string& name) {
  for (const fixture::Program& program : Programs) {
    if (program.name == name) return program.path;
  }
  throw std::invalid_argument(name);
}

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

bool running_as_root() { return geteuid() == 0; }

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
    EXPECT_EQ(run.err, name + ": cannot write standard output: No space left on device\n");
    // The results are written all the same.
    EXPECT_EQ(folder.files(), sound_run(name).files);
  }
  ScratchFolder folder;
  ProgramRun run = fixture::run_in_folder(PERYEARDIM_PATH, folder, {"--help"}, "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "peryeardim: cannot write standard output: No space left on device\n");
}

TEST(Faults, InputThatIsAFolder) {
  const struct {
    std::string program;
    std::string folder;  // made a folder in place of the file
    std::string err;
    std::string out;
    Files created;  // the files the run creates or changes
  } cases[] = {
      {"yearavgdim",
       "inform2.dat",
       "yearavgdim: cannot read inform2.dat: Is a directory\n",
       "",
       {}},
      {"yearavgdim",
       "F99v4.m02",
       "yearavgdim: cannot read F99v4.m02: Is a directory\n",
       "reading file F99v4.m02...\n",
       {{"inf_fr_ye.dat", ""}}},
      // The first pass failed: the per-year file of an earlier run stays.
      {"peryeardim",
       "F99v4.m02",
       "peryeardim: cannot read F99v4.m02: Is a directory\n",
       "reading file F99v4.m02...\n",
       {}},
      {"dimsummary",
       "F99v4.dat",
       "dimsummary: cannot read F99v4.dat: Is a directory\n",
       "reading file F99v4.dat...\n",
       {{"inf_fr_m.dat", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    ScratchFolder folder;
    write_station(folder);
    fs::remove(folder.path() + "/" + c.folder);
    fs::create_directory(folder.path() + "/" + c.folder);
    folder.write("inf_fr_ye.dat", "earlier\n");
    folder.write("inf_fr_m.dat", "earlier\n");
    Files expected = folder.files();
    for (const auto& [name, content] : c.created) expected[name] = content;
    ProgramRun run = fixture::run_in_folder(path_of(c.program), folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(folder.files(), expected);
  }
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
    EXPECT_EQ(run.err, c.err);
    // The console still shows every result, and every other file is written.
    Outcome sound = sound_run(c.program);
    sound.files.erase(c.file);
    EXPECT_EQ(run.out, sound.out);
    EXPECT_EQ(folder.files(), sound.files);
    EXPECT_EQ(fs::is_directory(fs::symlink_status(blocked)), c.left == Left::Folder);
    EXPECT_EQ(fs::is_symlink(blocked), c.left == Left::Link);
  }
}

TEST(Faults, UnreadableStationFiles) {
  if (running_as_root()) GTEST_SKIP() << "root reads files without read permission";
  ScratchFolder folder;
  write_station(folder);
  fs::permissions(folder.path() + "/F99v4.m02", fs::perms::none);
  ProgramRun yearly = fixture::run_in_folder(YEARAVGDIM_PATH, folder);
  EXPECT_EQ(yearly.status, 0);  // a station whose file does not open is skipped
  EXPECT_EQ(yearly.out, "reading file F99v4.m02...\n");
  ProgramRun per_year = fixture::run_in_folder(PERYEARDIM_PATH, folder);
  EXPECT_EQ(per_year.status, 1);
  EXPECT_EQ(per_year.err, "peryeardim: cannot open F99v4.m02: Permission denied\n");
  fs::permissions(folder.path() + "/F99v4.m02", fs::perms::owner_read);
  EXPECT_EQ(folder.files().at("F99v4.dat"), "1900 1.5\n");
}

TEST(Faults, FolderWithoutWritePermission) {
  if (running_as_root()) GTEST_SKIP() << "root writes into folders without write permission";
  ScratchFolder folder;
  write_station(folder);
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  ProgramRun run = fixture::run_in_folder(YEARAVGDIM_PATH, folder);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "yearavgdim: cannot create inf_fr_ye.dat: Permission denied\n"
            "yearavgdim: cannot create higuchi.dat: Permission denied\n");
  EXPECT_TRUE(run.out.starts_with("reading file F99v4.m02...\nwriting file inf_fr_ye.dat...\n\n"));
}

}  // namespace
}  // namespace stationdim
