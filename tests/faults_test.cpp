// What the file system can do to the three programs: a full disk under
// standard output, inputs that cannot be read, a folder that cannot be
// written. Each program reports it, ends with status 1, and leaves no result
// that looks valid but is not.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace stationdim {
namespace {

using fixture::ProgramRun;
using fixture::ScratchFolder;
namespace fs = std::filesystem;

struct Program {
  std::string name;
  std::string path;
};

const std::vector<Program> Programs = {{"yearavgdim", YEARAVGDIM_PATH},
                                       {"peryeardim", PERYEARDIM_PATH},
                                       {"dimsummary", DIMSUMMARY_PATH}};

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

TEST(Faults, StandardOutputOnAFullDisk) {
  for (const Program& program : Programs) {
    SCOPED_TRACE(program.name);
    ScratchFolder folder;
    write_station(folder);
    ProgramRun run = fixture::run_program(program.path, folder, {}, "/dev/full");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, program.name + ": cannot write standard output: No space left on device\n");
  }
}

TEST(Faults, HelpOnAFullDisk) {
  ScratchFolder folder;
  ProgramRun run = fixture::run_program(PERYEARDIM_PATH, folder, {"--help"}, "/dev/full");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "peryeardim: cannot write standard output: No space left on device\n");
}

TEST(Faults, InputThatIsAFolder) {
  const struct {
    std::string program;
    std::string folder;  // made a folder in place of the file
    std::string err;
    std::string out;
  } cases[] = {
      {YEARAVGDIM_PATH, "inform2.dat", "yearavgdim: cannot read inform2.dat: Is a directory\n", ""},
      {YEARAVGDIM_PATH, "F99v4.m02", "yearavgdim: cannot read F99v4.m02: Is a directory\n",
       "reading file F99v4.m02...\n"},
      {PERYEARDIM_PATH, "F99v4.m02", "peryeardim: cannot read F99v4.m02: Is a directory\n",
       "reading file F99v4.m02...\n"},
      {DIMSUMMARY_PATH, "F99v4.dat", "dimsummary: cannot read F99v4.dat: Is a directory\n",
       "reading file F99v4.dat...\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    ScratchFolder folder;
    write_station(folder);
    fs::remove(folder.path() + "/" + c.folder);
    fs::create_directory(folder.path() + "/" + c.folder);
    folder.write("inf_fr_ye.dat", "earlier\n");
    folder.write("inf_fr_m.dat", "earlier\n");
    ProgramRun run = fixture::run_program(c.program, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.out, c.out);
    std::map<std::string, std::string> files = folder.files();
    // The per-year file of peryeardim is not touched: the first pass failed.
    if (files.count("F99v4.dat")) {
      EXPECT_EQ(files["F99v4.dat"], "1900 1.5\n");
    }
  }
}

TEST(Faults, ResultFilesOnAFullDisk) {
  // A result file that leads to /dev/full takes nothing: every write fails.
  const struct {
    std::string program;
    std::string file;
    std::string err;
    bool kept;  // whether the result file is left, or removed as incomplete
  } cases[] = {
      {YEARAVGDIM_PATH, "inf_fr_ye.dat",
       "yearavgdim: cannot write inf_fr_ye.dat: No space left on device\n", true},
      {YEARAVGDIM_PATH, "higuchi.dat",
       "yearavgdim: cannot write higuchi.dat: No space left on device\n", true},
      {PERYEARDIM_PATH, "F99v4.dat",
       "peryeardim: cannot write F99v4.dat: No space left on device\n", false},
      {DIMSUMMARY_PATH, "inf_fr_m.dat",
       "dimsummary: cannot write inf_fr_m.dat: No space left on device\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    ScratchFolder folder;
    write_station(folder);
    fs::remove(folder.path() + "/" + c.file);
    fs::create_symlink("/dev/full", folder.path() + "/" + c.file);
    ProgramRun run = fixture::run_program(c.program, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(fs::is_symlink(folder.path() + "/" + c.file), c.kept);
  }
}

TEST(Faults, UnreadableStationFiles) {
  if (running_as_root()) GTEST_SKIP() << "root reads files without read permission";
  ScratchFolder folder;
  write_station(folder);
  fs::permissions(folder.path() + "/F99v4.m02", fs::perms::none);
  ProgramRun yearly = fixture::run_program(YEARAVGDIM_PATH, folder);
  EXPECT_EQ(yearly.status, 0);  // a station whose file does not open is skipped
  EXPECT_EQ(yearly.out, "reading file F99v4.m02...\n");
  ProgramRun per_year = fixture::run_program(PERYEARDIM_PATH, folder);
  EXPECT_EQ(per_year.status, 1);
  EXPECT_EQ(per_year.err, "peryeardim: cannot open F99v4.m02: Permission denied\n");
  EXPECT_EQ(folder.files()["F99v4.dat"], "1900 1.5\n");
}

TEST(Faults, FolderWithoutWritePermission) {
  if (running_as_root()) GTEST_SKIP() << "root writes into folders without write permission";
  ScratchFolder folder;
  write_station(folder);
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec);
  ProgramRun run = fixture::run_program(YEARAVGDIM_PATH, folder);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "yearavgdim: cannot create inf_fr_ye.dat: Permission denied\n"
            "yearavgdim: cannot create higuchi.dat: Permission denied\n");
  EXPECT_TRUE(run.out.starts_with("reading file F99v4.m02...\nwriting file inf_fr_ye.dat...\n\n"));
}

}  // namespace
}  // namespace stationdim
