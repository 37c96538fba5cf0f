// The program layer's files: a result file is put in place whole or not at
// all, a symbolic link keeps leading to its result, and a station whose
// memory runs out is an error for that station alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <new>
#include <string>

#include "stationdim/program/disk.h"
#include "stationdim/program/input_files.h"
#include "stationdim/program/program.h"
#include "stationdim/program/result_files.h"
#include "stationdim/program/results_folder.h"
#include "support/faulty_disk.h"
#include "support/fixtures.h"

namespace stationdim {
namespace {

using fixture::FaultyDisk;

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

TEST(OutputFile, IsPutInPlaceWholeOrNotAtAll) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  fixture::ScratchConsole console;
  folder.write("kept.dat", "earlier\n");
  folder.write("replaced.dat", "earlier\n");
  {
    OutputFile kept("kept.dat");
    console.console.report(kept.write("cut short"));
    OutputFile replaced("replaced.dat");
    console.console.report(replaced.write("new\n"));
    // Only the temporary files are there while they are written.
    EXPECT_EQ(folder.files().size(), 4u);
    console.console.report(replaced.close());
    console.console.report(kept.discard());
  }
  (void)OutputFile(std::string("dropped.dat")).write("never closed");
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
    OutputFile file(name);
    console.console.report(file.write("new\n"));
    console.console.report(file.close());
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
      {"1990 1.5\n1991 1\n", "1990 1.5\n", false},  // the same until the close
      // The same over several writes and more than one piece to the disk.
      {std::string(200000, 'x') + "a", std::string(200000, 'x') + "b", false},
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
    OutputFile file("F1v4.dat");
    for (std::size_t at = 0; at < c.now.size(); at += 30000) {
      console.console.report(file.write(c.now.substr(at, 30000)));
    }
    console.console.report(file.close());
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, c.stays);
    EXPECT_GT(after.st_mtim.tv_sec, 1000);
    EXPECT_EQ(fixture::read_file(path), c.now);
    EXPECT_EQ(folder.files().size(), 1u);  // no temporary file left
  }
  EXPECT_EQ(console.err(), "");
}

// Each failure of the disk is said once, naming the result, and leaves the
// earlier file as it was and no temporary file: without root, a full file
// system or a file made unwritable.
TEST(OutputFile, EveryFailureOfTheDiskLeavesTheEarlierFile) {
  const std::string big(200 * 1024, 'x');  // written in several pieces
  const struct {
    std::string what;
    FaultyDisk::Operation operation;
    int reason;
    std::string where;
    int after;
    std::string err;
  } cases[] = {
      {"a full disk", FaultyDisk::Write, ENOSPC, "", 1,
       "test: cannot write F1v4.dat: No space left on device\n"},
      {"no temporary file", FaultyDisk::Open, EACCES, ".F1v4.dat.", 0,
       "test: cannot create F1v4.dat: Permission denied\n"},
      {"a failed close", FaultyDisk::Close, EIO, "", 0,
       "test: cannot close F1v4.dat: Input/output error\n"},
      {"a failed rename", FaultyDisk::Rename, EACCES, "F1v4.dat", 0,
       "test: cannot create F1v4.dat: Permission denied\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fixture::ScratchFolder folder;
    fixture::InFolder inside(folder);
    fixture::ScratchConsole console;
    folder.write("F1v4.dat", "earlier\n");
    FaultyDisk disk(c.operation, c.reason, c.where, c.after);
    OutputFile file("F1v4.dat", disk);
    console.console.report(file.write(big));
    console.console.report(file.write(big));
    console.console.report(file.close());
    console.console.finish();
    EXPECT_EQ(console.err(), c.err);
    EXPECT_EQ(console.console.exit_status(), 1);
    EXPECT_EQ(folder.files(), (Files{{"F1v4.dat", "earlier\n"}}));
  }
}

// A failure that also leaves the temporary file behind is one error naming both.
TEST(OutputFile, AFailureThatLeavesTheTemporaryFileNamesIt) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  folder.write("F1v4.dat", "earlier\n");
  FaultyDisk disk(FaultyDisk::Rename | FaultyDisk::Remove, EACCES);
  OutputFile file("F1v4.dat", disk);
  EXPECT_EQ(file.write("new\n"), std::nullopt);
  const std::optional<Error> failure = file.close();
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->message.starts_with(
      "cannot create F1v4.dat: Permission denied; cannot remove .F1v4.dat."))
      << failure->message;
  EXPECT_TRUE(failure->message.ends_with(": Permission denied")) << failure->message;
  EXPECT_EQ(file.close(), std::nullopt);  // said once
  EXPECT_EQ(folder.files().size(), 2u);
}

TEST(OutputFile, ATemporaryFileThatCannotBeRemovedIsNamed) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  fixture::ScratchConsole console;
  folder.write("F1v4.dat", "earlier\n");
  {
    FaultyDisk removing(FaultyDisk::Remove, EBUSY);
    OutputFile file("F1v4.dat", removing);
    console.console.report(file.write("new\n"));
    console.console.report(file.discard());
  }
  console.console.finish();
  EXPECT_TRUE(console.err().starts_with("test: cannot remove .F1v4.dat.")) << console.err();
  EXPECT_TRUE(console.err().ends_with(": Device or resource busy\n")) << console.err();
  EXPECT_EQ(folder.files().size(), 2u);  // the earlier file, and the temporary one
}

// An unchanged result whose time stamp cannot be renewed is renamed into
// place as any other.
TEST(OutputFile, AnUnchangedResultIsRenamedWhereItsTimeStampCannotBeRenewed) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  fixture::ScratchConsole console;
  folder.write("F1v4.dat", "same\n");
  struct stat before {};
  ASSERT_EQ(stat("F1v4.dat", &before), 0);
  FaultyDisk disk(FaultyDisk::Renew, EPERM);
  OutputFile file("F1v4.dat", disk);
  console.console.report(file.write("same\n"));
  console.console.report(file.close());
  struct stat after {};
  ASSERT_EQ(stat("F1v4.dat", &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(folder.files(), (Files{{"F1v4.dat", "same\n"}}));
  EXPECT_EQ(console.err(), "");
}

// While a result is the same as the earlier file, no temporary file is made:
// an unchanged one makes none, even where none could be made. Where the
// folder may not be written, it is made at once, for its failure to be said
// before anything is written.
TEST(OutputFile, MakesItsTemporaryFileOnceTheResultDiffers) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  fixture::ScratchConsole console;
  folder.write("F1v4.dat", "same\n");
  {
    FaultyDisk no_temporary(FaultyDisk::Open, EACCES, ".F1v4.dat.");
    OutputFile file("F1v4.dat", no_temporary);
    EXPECT_EQ(file.creation_failure(), std::nullopt);
    EXPECT_EQ(file.write("same\n"), std::nullopt);
    EXPECT_EQ(file.close(), std::nullopt);
  }
  {
    OutputFile file("F1v4.dat");
    EXPECT_EQ(file.write("sa"), std::nullopt);
    EXPECT_EQ(folder.files().size(), 1u);
    EXPECT_EQ(file.write("id\n"), std::nullopt);
    EXPECT_EQ(folder.files().size(), 2u);
    EXPECT_EQ(file.discard(), std::nullopt);
  }
  {
    FaultyDisk unwritable_folder(FaultyDisk::Access, EACCES);
    OutputFile file("F1v4.dat", unwritable_folder);
    EXPECT_EQ(folder.files().size(), 2u);
    EXPECT_EQ(file.write("same\n"), std::nullopt);
    EXPECT_EQ(file.close(), std::nullopt);
  }
  // A name whose temporary file's name would be too long fails at once too.
  const std::string longest(250, 'r');
  folder.write(longest, "same\n");
  {
    OutputFile file(longest);
    const std::optional<Error> failure = file.creation_failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, "cannot create " + longest + ": File name too long");
  }
  EXPECT_EQ(folder.files(), (Files{{"F1v4.dat", "same\n"}, {longest, "same\n"}}));
}

TEST(OutputFile, NewFilesGetThePermissionsOfTheUmask) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  fixture::ScratchConsole console;
  const mode_t mask = umask(022);
  OutputFile file("result.dat");
  console.console.report(file.close());
  umask(mask);
  EXPECT_EQ(fs::status(folder.path() + "/result.dat").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
}

TEST(GuardMemory, AnAllocationThatFailsIsAnErrorForItsStation) {
  fixture::ScratchConsole console;
  bool next_station = false;
  console.console.report(guard_memory("F1v4.m02", [] { throw std::bad_alloc(); }));
  console.console.report(guard_memory("F2v4.m02", [&] { next_station = true; }));
  EXPECT_TRUE(next_station);
  EXPECT_EQ(console.err(), "test: F1v4.m02: out of memory\n");
  EXPECT_EQ(console.console.exit_status(), 1);
}

}  // namespace
}  // namespace stationdim
