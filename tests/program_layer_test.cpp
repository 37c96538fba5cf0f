// The program layer's files: a result file is put in place whole or not at
// all, a symbolic link keeps leading to its result, and a station whose
// memory runs out is an error for that station alone.
#include <gtest/gtest.h>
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
