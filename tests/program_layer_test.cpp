// The program layer's files: a result file is put in place whole or not at
// all, a symbolic link keeps leading to its result, and a station whose
// memory runs out is an error for that station alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <new>
#include <string>

#include "stationdim/program/files.h"
#include "stationdim/program/program.h"
#include "support/fixtures.h"

namespace stationdim {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

TEST(OutputFile, IsPutInPlaceWholeOrNotAtAll) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  fixture::ScratchConsole console;
  folder.write("kept.dat", "earlier\n");
  folder.write("replaced.dat", "earlier\n");
  {
    OutputFile kept("kept.dat", console.console);
    kept.write("cut short");
    OutputFile replaced("replaced.dat", console.console);
    replaced.write("new\n");
    // Only the temporary files are there while they are written.
    EXPECT_EQ(folder.files().size(), 4u);
    EXPECT_TRUE(replaced.close());
    kept.discard();
  }
  OutputFile(std::string("dropped.dat"), console.console).write("never closed");
  EXPECT_EQ(folder.files(), (Files{{"kept.dat", "earlier\n"}, {"replaced.dat", "new\n"}}));
  EXPECT_EQ(console.err(), "");
  EXPECT_EQ(console.console.exit_status(), 0);
}

TEST(OutputFile, ReplacesTheTargetOfASymbolicLink) {
  fixture::ScratchFolder folder, elsewhere;
  fixture::InFolder inside(folder);
  fixture::ScratchConsole console;
  elsewhere.write("shared.dat", "earlier\n");
  fs::create_symlink(elsewhere.path() + "/shared.dat", folder.path() + "/inf_fr_m.dat");
  fs::create_symlink("nowhere.dat", folder.path() + "/dangling.dat");
  for (const std::string name : {"inf_fr_m.dat", "dangling.dat"}) {
    OutputFile file(name, console.console);
    file.write("new\n");
    EXPECT_TRUE(file.close());
  }
  EXPECT_TRUE(fs::is_symlink(folder.path() + "/inf_fr_m.dat"));
  EXPECT_TRUE(fs::is_symlink(folder.path() + "/dangling.dat"));
  EXPECT_EQ(elsewhere.files(), (Files{{"shared.dat", "new\n"}}));
  EXPECT_EQ(
      folder.files(),
      (Files{{"inf_fr_m.dat", "new\n"}, {"dangling.dat", "new\n"}, {"nowhere.dat", "new\n"}}));
}

// A result with the bytes of the file in place leaves that file there, its
// time stamp renewed for the stale-file check; any other replaces it.
TEST(OutputFile, AnUnchangedResultStaysInPlaceWithANewTimeStamp) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  fixture::ScratchConsole console;
  const struct {
    std::string earlier, now;
    bool stays;
  } cases[] = {
      {"1990 1.5\n", "1990 1.5\n", true},
      {"1990 1.5\n", "1990 1.6\n", false},  // the same size
      {"1990 1.5\n", "1990 1.5\n1991 1\n", false},
      {std::string(40000, 'x'), std::string(40000, 'x'), true},  // beyond one block of the check
      {std::string(40000, 'x'), std::string(39999, 'x') + "y", false},
      {"", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.now.substr(0, 20));
    folder.write("F1v4.dat", c.earlier);
    const std::string path = folder.path() + "/F1v4.dat";
    const timespec old_times[2] = {{1000, 0}, {1000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), old_times, 0), 0);
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    OutputFile file("F1v4.dat", console.console);
    file.write(c.now);
    EXPECT_TRUE(file.close());
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.stays);
    EXPECT_GT(after.st_mtim.tv_sec, 1000);
    EXPECT_EQ(fixture::read_file(path), c.now);
    EXPECT_EQ(folder.files().size(), 1u);  // no temporary file left
  }
  EXPECT_EQ(console.err(), "");
}

TEST(OutputFile, NewFilesGetThePermissionsOfTheUmask) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  fixture::ScratchConsole console;
  const mode_t mask = umask(022);
  OutputFile file("result.dat", console.console);
  EXPECT_TRUE(file.close());
  umask(mask);
  EXPECT_EQ(fs::status(folder.path() + "/result.dat").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST(GuardMemory, AnAllocationThatFailsIsAnErrorForItsStation) {
  fixture::ScratchConsole console;
  bool next_station = false;
  guard_memory(console.console, "F1v4.m02", [] { throw std::bad_alloc(); });
  guard_memory(console.console, "F2v4.m02", [&] { next_station = true; });
  EXPECT_TRUE(next_station);
  EXPECT_EQ(console.err(), "test: F1v4.m02: out of memory\n");
  EXPECT_EQ(console.console.exit_status(), 1);
}

}  // namespace
}  // namespace stationdim
