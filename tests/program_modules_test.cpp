// The program layer's modules one by one, each under its own name: the
// console, the error description, the command line, the station runner, the
// station search and the files' time stamps and links.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "stationdim/number_text.h"
#include "stationdim/program/archive_import.h"
#include "stationdim/program/command_line.h"
#include "stationdim/program/input_files.h"
#include "stationdim/program/manual.h"
#include "stationdim/program/progress.h"
#include "stationdim/program/result_files.h"
#include "stationdim/program/results_folder.h"
#include "stationdim/program/split_pass.h"
#include "stationdim/program/station_passes.h"
#include "stationdim/program/station_runner.h"
#include "stationdim/program/station_search.h"
#include "support/faulty_disk.h"
#include "support/fixtures.h"

namespace stationdim {
namespace {

namespace fs = std::filesystem;
using fixture::FaultyDisk;
using Files = std::map<std::string, std::string>;

TEST(ErrorDescription, NamesWhatIsKnown) {
  Error at_column{"a.csv", 3, "malformed date"};
  at_column.column = 7;
  const struct {
    Error error;
    std::string text;
  } cases[] = {
      {{"F1v4.m02", 12, "malformed number '1x'"}, "F1v4.m02:12: malformed number '1x'"},
      {{"F1v4.m02", 0, "no station records"}, "F1v4.m02: no station records"},
      {{"", 0, "missing FORMAT"}, "missing FORMAT"},
      {at_column, "a.csv:3:7: malformed date"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe(c.error), c.text);
  EXPECT_EQ(describe(system_error("open", "x.dat", ENOENT)),
            "cannot open x.dat: No such file or directory");
}

TEST(Console, SaysErrorsAndWarningsAndCountsThem) {
  fixture::ScratchConsole said;
  Console& console = said.console;
  console.print("reading file F1v4.m02...\n");
  console.warning({"F1v4.m02", 0, "year 1990: dimension undefined"});
  console.error({"F2v4.m02", 4, "malformed number 'x'"});
  console.count_failed_station(1);
  console.hint("Try 'test --help'.");
  console.finish();
  console.summarise_run(3);
  EXPECT_EQ(said.out(), "reading file F1v4.m02...\n");
  EXPECT_EQ(said.err(),
            "test: F1v4.m02: warning: year 1990: dimension undefined\n"
            "test: F2v4.m02:4: malformed number 'x'\n"
            "Try 'test --help'.\n"
            "test: 3 stations, 1 failed, 1 warning\n");
  EXPECT_EQ(console.exit_status(), 1);
  EXPECT_EQ(console.errors(), 1);
  EXPECT_EQ(console.warning_count(), 1);
}

// An error outside the stations (a result file, the folder) is counted on
// the end-of-run line too, so that exit status 1 has a counted cause.
TEST(Console, ErrorsOutsideTheStationsAreCountedAtTheEnd) {
  fixture::ScratchConsole said;
  Console& console = said.console;
  console.error({"F2v4.m02", 4, "malformed number 'x'"});
  console.error({"F2v4.m02", 9, "malformed number 'y'"});
  console.count_failed_station(2);
  console.error({"", 0, "cannot write inf_fr_ye.dat: No space left on device"});
  console.finish();
  console.summarise_run(500);
  EXPECT_TRUE(said.err().ends_with("test: 500 stations, 1 failed, 0 warnings, 1 error\n"))
      << said.err();
  fixture::ScratchConsole alone;
  alone.console.error({"", 0, "cannot write higuchi.dat: No space left on device"});
  alone.console.error({"", 0, "cannot write inf_fr_ye.dat: No space left on device"});
  alone.console.summarise_run(2);
  EXPECT_TRUE(alone.err().ends_with("test: 2 stations, 0 failed, 0 warnings, 2 errors\n"));
}

TEST(Console, ARecordingKeepsTheOrderOfBothStreamsWhenReplayed) {
  fixture::ScratchConsole said;
  Console recording = Console::recording("test");
  recording.print("a\n");
  recording.error({"F1v4.m02", 0, "bad"});
  recording.print("b\n");
  recording.warning({"F1v4.m02", 0, "odd"});
  EXPECT_EQ(said.out(), "");
  recording.replay(said.console);
  said.console.finish();
  EXPECT_EQ(said.out(), "a\nb\n");
  EXPECT_EQ(said.err(), "test: F1v4.m02: bad\ntest: F1v4.m02: warning: odd\n");
  EXPECT_EQ(said.console.errors(), 1);
  EXPECT_EQ(said.console.warning_count(), 1);
  EXPECT_EQ(said.console.exit_status(), 1);
}

TEST(Console, ARunWithoutTroubleEndsWithoutASummary) {
  fixture::ScratchConsole said;
  said.console.print("x\n");
  said.console.finish();
  said.console.summarise_run(5, "file", "files");
  EXPECT_EQ(said.err(), "");
  EXPECT_EQ(said.console.exit_status(), 0);
}

// Each program's options table: every row that sets something names its
// option in a synopsis the command line reads, no two rows of a program
// name the same option, and its manual gives every row an entry (or shares
// the one above).
TEST(Manual, EveryProgramsRowsNameTheirOptionsOnce) {
  for (const ProgramManual& manual : program_manuals()) {
    SCOPED_TRACE(manual.name);
    const std::string help = help_text(manual);
    EXPECT_TRUE(help.starts_with("Usage: " + std::string(manual.name) + " ")) << help;
    std::set<std::string_view> long_names;
    std::set<char> short_names;
    for (const OptionRow& row : manual.rows) {
      SCOPED_TRACE(row.synopsis);
      const std::optional<OptionNames> names = option_names(row);
      ASSERT_EQ(names.has_value(), row.setting != Setting::None);
      if (!names) continue;
      EXPECT_TRUE(long_names.insert(names->long_name).second);
      if (names->short_name != 0) {
        EXPECT_TRUE(short_names.insert(names->short_name).second);
      }
      EXPECT_NE(help.find(std::string(row.synopsis)), std::string::npos);
    }
    EXPECT_TRUE(long_names.count("help") && long_names.count("version"));
    const std::string page = manual_options(manual);
    EXPECT_TRUE(page.starts_with(".SH OPTIONS\n.TP\n")) << page;
    EXPECT_TRUE(page.ends_with("\n"));
    ASSERT_FALSE(manual.rows.empty());
    EXPECT_FALSE(manual.rows.front().manual.empty());
    for (const OptionRow& row : manual.rows) {
      EXPECT_FALSE(row.synopsis.empty() && row.manual.empty());
      EXPECT_FALSE(row.help.ends_with('\n')) << row.synopsis;
      if (!row.manual.empty()) {
        EXPECT_TRUE(row.manual.ends_with('\n')) << row.synopsis;
      }
    }
  }
}

// The help column: a short synopsis is padded to it, a long one gets two
// blanks, and further lines of text are indented to it.
TEST(Manual, HelpTextAlignsAtTheColumn) {
  constexpr OptionRow rows[] = {
      {Setting::Kmax, "--kmax=K", "first\nsecond", ".B x\n"},
      {Setting::Field, "--a-long-one=X", "text", ""},
      {Setting::None, "", "", ".B only in the manual\n"},
  };
  const ProgramManual manual{"test", "Usage: test\nOptions:\n", 12, rows, false};
  EXPECT_EQ(help_text(manual),
            "Usage: test\nOptions:\n"
            "  --kmax=K  first\n"
            "            second\n"
            "  --a-long-one=X  text\n");
  EXPECT_EQ(manual_options(manual), ".SH OPTIONS\n.TP\n.B x\n.TP\n.B only in the manual\n");
}

// The names the command line takes, read off each row's synopsis.
TEST(Manual, ASynopsisGivesTheOptionsNames) {
  const struct {
    Setting setting;
    std::string_view synopsis;
    std::string_view long_name;
    char short_name;
    bool takes_value;
  } cases[] = {
      {Setting::Directory, "-C, --directory=DIR", "directory", 'C', true},
      {Setting::Jobs, "-j, --jobs=N", "jobs", 'j', true},
      {Setting::NoProgress, "    --no-progress", "no-progress", 0, false},
      {Setting::Kmax, "--kmax=K", "kmax", 0, true},
      {Setting::Help, "    --help", "help", 0, false},
  };
  for (const auto& c : cases) {
    const std::optional<OptionNames> names = option_names({c.setting, c.synopsis, "", ""});
    ASSERT_TRUE(names) << c.synopsis;
    EXPECT_EQ(names->long_name, c.long_name);
    EXPECT_EQ(names->short_name, c.short_name);
    EXPECT_EQ(names->takes_value, c.takes_value);
  }
  EXPECT_FALSE(option_names({Setting::None, "", "", ".B x\n"}));
}

// The command line as the archive programs and higuchi parse it.
TEST(CommandLine, OptionsValuesAndUsageErrors) {
  const ProgramInfo archive{"test", "usage\n", program_manual("peryeardim").rows, false, 8, 14};
  const struct {
    std::vector<std::string> arguments;
    int status;  // -1: the program runs
    std::string err;
  } cases[] = {
      {{"--kmax=12", "-C", "dir", "-j4", "--field", "10"}, -1, ""},
      {{"--kmax=1"},
       2,
       "test: invalid value '1' for --kmax: an integer from 2 to 10000 is wanted\n"},
      {{"--field=15"},
       2,
       "test: invalid value '15' for --field: an integer from 1 to 14 is wanted\n"},
      {{"--kmax"}, 2, "test: option '--kmax' needs a value\n"},
      {{"--drop-missing=yes"}, 2, "test: option '--drop-missing' takes no value\n"},
      {{"--fit"}, 2, "test: unrecognized option '--fit'\n"},
      {{"file"}, 2, "test: unexpected argument 'file'\n"},
      {{"--missing=1,x"},
       2,
       "test: invalid value '1,x' for --missing: numbers separated by commas are wanted\n"},
      {{"--min-valid=101"},
       2,
       "test: invalid value '101' for --min-valid: a percentage from 0 to 100, or wmo, is "
       "wanted\n"},
      {{"--help"}, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "" : c.arguments.front());
    fixture::ScratchConsole said;
    std::vector<char*> argv;
    std::vector<std::string> owned = c.arguments;
    for (std::string& each : owned) argv.push_back(each.data());
    ProgramOptions options;
    std::optional<int> status = handle_command_line(argv, archive, said.console, options);
    said.console.finish();
    EXPECT_EQ(status.value_or(-1), c.status);
    if (c.status == 2) {
      EXPECT_EQ(said.err(), c.err + "Try 'test --help'.\n");
    } else {
      EXPECT_EQ(said.err(), c.err);
    }
    if (c.status == -1) {
      EXPECT_EQ(options.kmax, 12);
      EXPECT_EQ(options.directory, "dir");
      EXPECT_EQ(options.jobs, 4);
      EXPECT_EQ(options.field, 10);
    }
    if (c.status == 0) {
      EXPECT_EQ(said.out(), "usage\n");
    }
  }
}

// Whatever order the workers finish in, the stations come out in list
// order, each with what it said, and no more are in flight than the window.
// The progress line's clock (progress.cpp): minutes and seconds under an
// hour, then hours.
TEST(Progress, TheClockTurnsToHoursAtAnHour) {
  const struct {
    long seconds;
    std::string text;
  } cases[] = {{0, "0:00"},       {59, "0:59"},      {60, "1:00"},        {3599, "59:59"},
               {3600, "1:00:00"}, {3661, "1:01:01"}, {86399, "23:59:59"}, {90000, "25:00:00"}};
  for (const auto& c : cases) EXPECT_EQ(clock_text(std::chrono::seconds(c.seconds)), c.text);
}

// Two stations of two days each, as a reader yields them.
FileStations two_stations() {
  FileStations read;
  for (const std::string id : {"A", "B"}) {
    DailySeries series;
    series.station.id = id;
    series.element = "TMAX";
    series.days = {{day_number({2000, 1, 1}), 1.5}, {day_number({2000, 1, 2}), 2.5}};
    read.stations.push_back(std::move(series));
  }
  return read;
}

// An import from its first step to its last through `disk`: the first
// error, and the warnings.
std::optional<Error> import_through(Disk& disk, const std::string& folder, bool force,
                                    std::vector<Error>& warnings) {
  ArchiveImport archive(folder, force, disk);
  if (auto error = archive.begin()) return error;
  FileStations read = two_stations();
  if (auto error = archive.add(read, "a.dly", true)) return error;
  std::optional<Error> error = archive.finish();
  warnings = archive.warnings();
  return error;
}

// Every file of `folder` and of the folders in it, by path within it, and
// the names of any hidden folder an import makes beside `folder` too.
Files archive_files(const fs::path& folder) {
  Files files;
  if (fs::exists(folder)) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      // Each file by its size and a hash of its bytes: a failure shows names.
      const std::string bytes =
          entry.is_regular_file() ? fixture::read_file(entry.path().string()) : "(folder)";
      files[fs::relative(entry.path(), folder).string()] =
          std::to_string(bytes.size()) + " bytes, " +
          std::to_string(std::hash<std::string>{}(bytes));
    }
  }
  for (const auto& entry : fs::directory_iterator(folder.parent_path())) {
    if (entry.path().filename().string().find(".dimimport-") != std::string::npos) {
      files["beside: " + entry.path().filename().string()] = "(hidden folder)";
    }
  }
  return files;
}

// Whatever step of an import fails (archive_import.cpp), through the disk
// and without root: the failure is returned, and the folder holds what it
// held before, with no hidden folder left, or, once a forced import has
// removed the old station list, no archive, as the error says; or, where
// the step was not one the import needs, the whole archive, and a warning
// for a hidden folder left. Into a new folder, an empty one, and one whose
// archive --force replaces.
TEST(ArchiveImport, EveryFailedStepLeavesTheFolderAsItWasOrTheWholeArchive) {
  enum class Start { New, Empty, Replaced };
  for (const Start start : {Start::New, Start::Empty, Start::Replaced}) {
    const auto prepare = [start](const fixture::ScratchFolder& scratch) {
      const fs::path folder = fs::path(scratch.path()) / "archive";
      if (start != Start::New) fs::create_directory(folder);
      if (start == Start::Replaced) {
        scratch.write("archive/inform2.dat", "1 0 0\n");
        scratch.write("archive/F1v4.m02", "old\n");
      }
      return folder;
    };
    fixture::ScratchFolder sound;
    const fs::path sound_folder = prepare(sound);
    FaultyDisk counting(FaultyDisk::Every, EIO, "", std::numeric_limits<int>::max());
    std::vector<Error> warnings;
    ASSERT_FALSE(
        import_through(counting, sound_folder.string(), start == Start::Replaced, warnings));
    ASSERT_TRUE(warnings.empty());
    const Files whole = archive_files(sound_folder);
    ASSERT_EQ(whole.count("inform2.dat"), 1u);
    ASSERT_GT(counting.calls(), 10);
    for (int step = 0; step < counting.calls(); ++step) {
      SCOPED_TRACE("start " + std::to_string(static_cast<int>(start)) + ", step " +
                   std::to_string(step));
      fixture::ScratchFolder scratch;
      const fs::path folder = prepare(scratch);
      const Files before = archive_files(folder);
      FaultyDisk disk(FaultyDisk::Every, EIO, "", step, 1);
      const std::optional<Error> error =
          import_through(disk, folder.string(), start == Start::Replaced, warnings);
      Files after = archive_files(folder);
      if (error) {
        const std::string said = describe(*error);
        EXPECT_TRUE(said.find("Input/output error") != std::string::npos) << said;
        for (const auto& [name, content] : after) {
          EXPECT_TRUE(name.find("dimimport") == std::string::npos) << name;
        }
        if (said.ends_with("the folder holds no archive now; import again")) {
          EXPECT_EQ(start, Start::Replaced);
          EXPECT_EQ(after.count("inform2.dat"), 0u);
        } else {
          EXPECT_EQ(after, before);
        }
      } else {
        // The hidden folder that could not be removed, and only that, is said.
        const auto left = std::find_if(after.begin(), after.end(), [](const auto& file) {
          return file.first.find(".dimimport-") != std::string::npos;
        });
        EXPECT_EQ(left != after.end(), !warnings.empty());
        if (left != after.end()) {
          EXPECT_TRUE(
              describe(warnings.front()).find(left->first.substr(left->first.find(".dim"))) !=
              std::string::npos)
              << describe(warnings.front());
          after.erase(left);
        }
        EXPECT_EQ(after, whole);
      }
    }
  }
}

// The advice at the end of an import (archive_import.cpp) is a command a
// shell takes as it stands, whatever the folder's name.
TEST(ArchiveImport, TheReadingAdviceIsOneShellCommand) {
  const struct {
    std::string folder, word;
  } cases[] = {{"archive", "archive"},
               {".", "."},
               {"data/ghcn-2024", "data/ghcn-2024"},
               {"my archive", "'my archive'"},
               {"it's", "'it'\\''s'"},
               {"", "''"},
               {"$HOME", "'$HOME'"},
               {"a;rm -rf b", "'a;rm -rf b'"}};
  for (const auto& c : cases) {
    EXPECT_EQ(shell_word(c.folder), c.word) << c.folder;
  }
  EXPECT_EQ(reading_advice("my archive"),
            "read it with its missing days as gaps: peryeardim -C 'my archive' --missing=-9999 "
            "--gaps\n");
}

TEST(StationRunner, ListOrderAndABoundedWindowAtEveryJobCount) {
  for (int jobs : {1, 2, 4, 8}) {
    SCOPED_TRACE(jobs);
    fixture::ScratchConsole said;
    std::atomic<int> in_flight{0}, most{0};
    std::vector<std::size_t> turns;
    const std::size_t stations = 300;
    for_each_station<int>(
        stations, jobs, said.console,
        [&](std::size_t i, Console& console, int& result) {
          const int now = ++in_flight;
          int seen = most.load();
          while (now > seen && !most.compare_exchange_weak(seen, now)) {
          }
          // Later stations finish first now and then.
          if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
          console.print(std::to_string(i) + "\n");
          if (i % 50 == 3) console.error({"F" + std::to_string(i), 0, "bad"});
          result = static_cast<int>(i) * 2;
          --in_flight;
        },
        [&](std::size_t i, int& result) {
          EXPECT_EQ(result, static_cast<int>(i) * 2);
          turns.push_back(i);
        });
    said.console.finish();
    said.console.summarise_run(stations);
    std::string out, err;
    for (std::size_t i = 0; i < stations; ++i) {
      out += std::to_string(i) + "\n";
      if (i % 50 == 3) err += "test: F" + std::to_string(i) + ": bad\n";
      EXPECT_EQ(turns[i], i);
    }
    EXPECT_EQ(said.out(), out);
    EXPECT_EQ(said.err(), err + "test: 300 stations, 6 failed, 0 warnings\n");
    EXPECT_LE(most.load(), std::max(1, jobs));
  }
}

// Every part runs, each on a thread of its own; the failure of one, on a
// helper thread, is the caller's once all are done.
TEST(StationRunner, RunAtOnceRunsEveryPartAndPassesOnAFailure) {
  std::vector<std::thread::id> threads(8);
  run_at_once(8, [&](unsigned i) { threads[i] = std::this_thread::get_id(); });
  EXPECT_EQ(threads[0], std::this_thread::get_id());
  EXPECT_EQ(std::set<std::thread::id>(threads.begin(), threads.end()).size(), 8u);
  std::atomic<int> done{0};
  EXPECT_THROW(run_at_once(4,
                           [&](unsigned i) {
                             ++done;
                             if (i == 2) throw std::bad_alloc();
                           }),
               std::bad_alloc);
  EXPECT_EQ(done.load(), 4);
}

TEST(StationSearch, AMissingFileIsSilentAndOneThatDoesNotOpenIsAnError) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  folder.write("F1v4.dat", "1990 1.5\n");
  fs::create_symlink("F9v4.dat", folder.path() + "/F2v4.dat");  // dangling
  const struct {
    int number;
    bool open;
    std::string error;
  } cases[] = {
      {1, true, ""},
      {2, false, "cannot open F2v4.dat: No such file or directory"},
      {3, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    FoundStation found = station_file({static_cast<double>(c.number), 0, 0}, YearDimensionSuffix);
    EXPECT_EQ(reading_line(found.file_name),
              "reading file F" + std::to_string(c.number) + "v4.dat...\n");
    const std::optional<Error> error = open_station_file(found);
    EXPECT_EQ(found.is_open(), c.open);
    EXPECT_EQ(error ? describe(*error) : "", c.error);
  }
  EXPECT_EQ(station_file({4, 0, 0}, RecordSuffix, "out").path, "out/F4v4.m02");
}

// A file at the limit of what is kept is read once, one a byte larger twice
// where dates are kept, and both give every run the same series, dates and
// all; without dates, kept as doubles or compact, the same series too.
TEST(StationPasses, OneReadUnderTheLimitAndTwoAboveGiveTheSameSeries) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  std::string text;
  for (int year = 1990; year <= 1992; ++year) {
    for (int day = 1; day <= 40; ++day) {
      const int month = (day - 1) / 20 + 1;
      text += "7 " + std::to_string(year) + " " + std::to_string(month) + " " +
              std::to_string((day - 1) % 20 + 1) + " 0 0 0 " +
              std::to_string(day % 9 == 0 ? -9999 : day * year % 17) + " 0 0 0 0 0 " +
              std::to_string(day) + "\n";
    }
  }
  folder.write("F7v4.m02", text);
  ValueRule rule;
  rule.drop = true;
  rule.wmo = true;
  rule.missing_codes = {-9999};
  rule.limit = 1e300;  // years too are values, as the 2nd number
  struct Pass {
    std::vector<RunSeries> series;
    bool read_again = false;
  };
  // With dates (for the WMO rule) or without, as the two kinds of first
  // pass keep them.
  auto passes = [&](std::uintmax_t limit, int position, bool dates) {
    Pass pass;
    fixture::ScratchConsole said;
    InputFile file;
    EXPECT_FALSE(file.open("F7v4.m02"));
    StationPasses station("F7v4.m02", std::move(file), position, dates, limit);
    ValueRule rule_here = rule;
    rule_here.wmo = dates;
    std::vector<Error> warnings;
    EXPECT_FALSE(station.scan_year_runs(warnings));
    EXPECT_FALSE(station.begin_second_pass());
    pass.read_again = station.reads_again();
    for (const YearRun& run : station.runs()) {
      RunSeries series;
      EXPECT_FALSE(station.read_run_series(run, rule_here, series));
      pass.series.push_back(series);
    }
    EXPECT_FALSE(station.finish());
    return pass;
  };
  for (int position : {8, 14, 2}) {
    SCOPED_TRACE(position);
    // Read again from the file above the limit, with dates: the reference.
    const Pass twice = passes(text.size() - 1, position, true);
    EXPECT_TRUE(twice.read_again);
    ASSERT_EQ(twice.series.size(), 3u);
    // Kept as doubles, with dates and without; and compact, without dates
    // above the limit.
    for (const auto& [limit, dates] :
         {std::pair{text.size(), true}, {text.size(), false}, {text.size() - 1, false}}) {
      SCOPED_TRACE(std::to_string(limit) + (dates ? " with dates" : ""));
      const Pass once = passes(limit, position, dates);
      EXPECT_FALSE(once.read_again);
      ASSERT_EQ(once.series.size(), 3u);
      for (std::size_t run = 0; run < 3; ++run) {
        EXPECT_EQ(once.series[run].values, twice.series[run].values);
        EXPECT_EQ(once.series[run].valid, twice.series[run].valid);
        if (dates) {
          EXPECT_EQ(once.series[run].incomplete, twice.series[run].incomplete);
        }
        EXPECT_FALSE(once.series[run].values.empty());
      }
    }
  }
}

// A file above the limit without dates keeps its values compact: read once,
// with the very series of the doubles kept below the limit; values beyond
// the budget for them send it back to a second read, with the same series.
TEST(StationPasses, CompactValuesAboveTheLimitGiveTheSameSeries) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  const char* const values[] = {"-3.2", "1013.25",   "-9999",       "-0", "nan",    "1e300",
                                "0.07", "536870912", "123456789.5", "7",  "-0.001", "5e-324"};
  std::string text;
  for (int year = 1990; year <= 1992; ++year) {
    for (int day = 0; day < 30; ++day) {
      text += "7 " + std::to_string(year) + " 1 1 0 0 0 " + values[(day + year) % 12] +
              " 0 0 0 0 0 1\n";
    }
  }
  folder.write("F7v4.m02", text);
  ValueRule rule;
  rule.limit = std::numeric_limits<double>::infinity();
  auto passes = [&](std::uintmax_t limit, std::size_t budget, bool& read_again) {
    std::vector<std::uint64_t> bits;
    InputFile file;
    EXPECT_FALSE(file.open("F7v4.m02"));
    StationPasses station("F7v4.m02", std::move(file), ValueColumn, false, limit, budget);
    std::vector<Error> warnings;
    EXPECT_FALSE(station.scan_year_runs(warnings));
    EXPECT_FALSE(station.begin_second_pass());
    read_again = station.reads_again();
    for (const YearRun& run : station.runs()) {
      RunSeries series;
      EXPECT_FALSE(station.read_run_series(run, rule, series));
      for (double value : series.values) bits.push_back(std::bit_cast<std::uint64_t>(value));
    }
    EXPECT_FALSE(station.finish());
    return bits;
  };
  bool doubles_again = true, compact_again = true, over_budget_again = false;
  const auto doubles = passes(text.size(), StationPasses::CompactBudget, doubles_again);
  const auto compact = passes(text.size() - 1, StationPasses::CompactBudget, compact_again);
  const auto over_budget = passes(0, 100, over_budget_again);
  EXPECT_FALSE(doubles_again);
  EXPECT_FALSE(compact_again);
  EXPECT_TRUE(over_budget_again);
  ASSERT_EQ(doubles.size(), 90u);
  EXPECT_EQ(compact, doubles);
  EXPECT_EQ(over_budget, doubles);
}

// The first pass of a record file in stretches, against one read of it.
struct FirstPass {
  bool done = false;
  bool abandoned = false;  // the values given up
  std::vector<YearRun> runs;
  std::vector<std::uint64_t> values;  // the kept values' bits, then the dates'
};

// How a first pass keeps the values: compact, as doubles, or with dates.
enum class Keeping { Compact, Doubles, Dated };

KeptRecords kept_as(Keeping keeping, std::size_t budget) {
  KeptRecords kept;
  kept.compact = keeping == Keeping::Compact;
  kept.dates = keeping == Keeping::Dated;
  kept.budget = budget;
  return kept;
}

std::vector<std::uint64_t> kept_bits(const KeptRecords& kept) {
  std::vector<double> values = kept.values;
  if (kept.compact) kept.compact_values.copy(0, kept.compact_values.size(), values);
  for (const RecordDate& date : kept.record_dates) {
    values.push_back(date.month);
    values.push_back(date.day);
  }
  std::vector<std::uint64_t> bits;
  for (double value : values) bits.push_back(std::bit_cast<std::uint64_t>(value));
  return bits;
}

FirstPass split_first_pass(const std::string& path, unsigned stretches,
                           std::size_t budget = StationPasses::CompactBudget,
                           Keeping keeping = Keeping::Compact) {
  FirstPass pass;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(descriptor, 0);
  KeptRecords kept = kept_as(keeping, budget);
  pass.done = split_year_runs(system_disk(), descriptor, fs::file_size(path), path, stretches,
                              pass.runs, kept);
  pass.abandoned = kept.abandoned;
  ::close(descriptor);
  pass.values = kept_bits(kept);
  return pass;
}

FirstPass one_first_pass(const std::string& path, Keeping keeping) {
  FirstPass pass;
  InputFile file;
  EXPECT_FALSE(file.open(path));
  TokenReader reader(file.get(), path);
  KeptRecords kept = kept_as(keeping, StationPasses::CompactBudget);
  std::vector<Error> warnings;
  pass.done = !scan_year_runs(reader, pass.runs, warnings, &kept) && warnings.empty();
  pass.values = kept_bits(kept);
  return pass;
}

// Random records in one of several layouts: one a line or split across
// lines, blanks or tabs, LF or CR LF, values in several forms, runs of a
// year of random length, some of them across the cuts of the stretches.
std::string random_records(std::mt19937_64& random, bool split_lines) {
  const char* const values[] = {"-3.2", "+4.5", "0", "-9999", "1.5e1", "nan", "1013.25", "-0.001"};
  const bool crlf = random() % 2 == 0, tabs = random() % 3 == 0;
  const std::string blank = tabs ? "\t" : " ", feed = crlf ? "\r\n" : "\n";
  std::string text;
  int year = 1900;
  const int records = 200 + static_cast<int>(random() % 800);
  for (int record = 0; record < records; ++record) {
    if (random() % 20 == 0) year += 1 + static_cast<int>(random() % 3);
    for (int position = 1; position <= RecordWidth; ++position) {
      std::string number = position == YearColumn    ? std::to_string(year)
                           : position == ValueColumn ? values[random() % 8]
                                                     : std::to_string(random() % 100);
      text += number;
      const bool line_ends =
          position == RecordWidth || (split_lines && random() % RecordWidth == 0);
      text += line_ends ? feed : blank;
    }
  }
  return text;
}

// A station's kept values stay once it is done, and the next station that
// keeps values frees them before it keeps its own: one station's at most.
TEST(StationPasses, KeptValuesStayUntilTheNextStationKeepsItsOwn) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  std::string text;
  for (int day = 0; day < 30; ++day)
    text += "7 1990 1 1 0 0 0 " + std::to_string(day) + " 0 0 0 0 0 1\n";
  folder.write("F7v4.m02", text);
  auto station = [](std::uintmax_t limit, bool dates) {
    InputFile file;
    EXPECT_FALSE(file.open("F7v4.m02"));
    return std::make_unique<StationPasses>("F7v4.m02", std::move(file), ValueColumn, dates, limit);
  };
  free_retired_values();
  auto first = station(0, false);  // compact
  std::vector<Error> warnings;
  ASSERT_FALSE(first->scan_year_runs(warnings));
  EXPECT_FALSE(holds_retired_values());
  ASSERT_FALSE(first->finish());
  EXPECT_TRUE(holds_retired_values());
  first.reset();
  EXPECT_TRUE(holds_retired_values());
  // One that keeps nothing (dates, above the limit) leaves them be.
  auto unkept = station(0, true);
  EXPECT_TRUE(holds_retired_values());
  unkept.reset();
  auto next = station(StationPasses::OneReadLimit, false);
  EXPECT_FALSE(holds_retired_values());
  next.reset();
  EXPECT_TRUE(holds_retired_values());
  free_retired_values();
  EXPECT_FALSE(holds_retired_values());
}

// Cut into stretches of whole lines, a file of records one a line gives the
// runs and values (and dates) of one read, bit for bit, however they are
// kept; records split across lines give them too or, where a cut falls
// inside a record, nothing.
TEST(SplitPass, GivesTheRunsAndValuesOfOneRead) {
  fixture::ScratchFolder folder;
  const std::string path = folder.path() + "/F1v4.m02";
  std::mt19937_64 random(20);
  int split_done = 0;
  for (int text = 0; text < 60; ++text) {
    const bool split_lines = text % 3 == 2;
    const auto keeping = static_cast<Keeping>(text / 3 % 3);
    folder.write("F1v4.m02", random_records(random, split_lines));
    const FirstPass one = one_first_pass(path, keeping);
    ASSERT_TRUE(one.done);
    for (unsigned stretches : {2u, 3u, 7u, 16u}) {
      SCOPED_TRACE(std::to_string(text) + " in " + std::to_string(stretches));
      const FirstPass split =
          split_first_pass(path, stretches, StationPasses::CompactBudget, keeping);
      if (!split_lines) {
        EXPECT_TRUE(split.done);
      }
      if (!split.done) continue;
      ++split_done;
      ASSERT_EQ(split.runs.size(), one.runs.size());
      for (std::size_t i = 0; i < one.runs.size(); ++i) {
        EXPECT_EQ(split.runs[i].year, one.runs[i].year);
        EXPECT_EQ(split.runs[i].count, one.runs[i].count);
      }
      EXPECT_EQ(split.values, one.values);
    }
  }
  EXPECT_GT(split_done, 160);
}

// Whatever there is to say about a file, in any stretch, is said by one
// read of it: the split pass gives up.
TEST(SplitPass, GivesUpWhereThereIsSomethingToSay) {
  fixture::ScratchFolder folder;
  const std::string path = folder.path() + "/F1v4.m02";
  std::string sound;
  for (int day = 0; day < 400; ++day) {
    sound += "1 " + std::to_string(1990 + day / 100) + " 1 1 0 0 0 -3.2 0 0 0 0 0 1\n";
  }
  const std::string record = "1 1994 1 1 0 0 0 -3.2 0 0 0 0 0 1\n";
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"a malformed number", sound + "1 1994 1 1 0 0 0 -3.2x 0 0 0 0 0 1\n" + record},
      {"an incomplete last record", sound + "1 1994 1 1 0 0 0\n"},
      {"a record starting inside a line",
       sound + "1 1994 1 1 0 0 0 1 0 0 0 0 0 1 1 1994 1 1 0 0 0 1 0 0 0 0 0 1\n"},
      {"a year that is no number", sound + "1 nan 1 1 0 0 0 -3.2 0 0 0 0 0 1\n" + record},
      {"a byte 0x1A", sound + "\x1a\n" + sound},
      {"text after a byte 0x1A", sound + "\x1a" + record},
      // The cut falls after the first line of the record.
      {"a record across the cut", sound.substr(0, sound.size() / 2) + "1 1992 1 1 0 0 0\n" +
                                      std::string(sound.size(), ' ') + "\n-3.2 0 0 0 0 0 1\n" +
                                      sound.substr(sound.size() / 2)},
      {"one line", std::string(sound.size(), ' ') + record},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.write("F1v4.m02", c.text);
    EXPECT_FALSE(split_first_pass(path, 2).done);
  }
  // A file of another size than it had when it was opened: grown or cut
  // while it was read.
  folder.write("F1v4.m02", sound);
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  for (const std::uintmax_t size : {sound.size() - record.size(), sound.size() + 1}) {
    std::vector<YearRun> runs;
    KeptRecords kept;
    EXPECT_FALSE(split_year_runs(system_disk(), descriptor, size, path, 2, runs, kept)) << size;
  }
  ::close(descriptor);
  // Values beyond a stretch's share of the budget are given up, and the
  // runs stand.
  folder.write("F1v4.m02", sound);
  const FirstPass kept = split_first_pass(path, 2, 400 * 4);
  EXPECT_TRUE(kept.done);
  EXPECT_FALSE(kept.abandoned);
  EXPECT_EQ(kept.values.size(), 400u);
  const FirstPass given_up = split_first_pass(path, 2, 400 * 4 - 2);
  EXPECT_TRUE(given_up.done);
  EXPECT_TRUE(given_up.abandoned);
  EXPECT_TRUE(given_up.values.empty());
  ASSERT_EQ(given_up.runs.size(), 4u);
  EXPECT_EQ(given_up.runs[3].count, 100);
}

// With spare threads, a station's first pass of compact values is split
// and its second makes windows of runs at once, with the same runs, series
// and messages as without: values kept compact or as doubles, with the
// dates of the WMO rule, or given up for a second read, in a file with an
// error, and over more runs than a window holds.
TEST(StationPasses, ThreadPermitsChangeNothing) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  std::mt19937_64 random(21);
  folder.write("F7v4.m02", random_records(random, false));
  folder.write("F8v4.m02", random_records(random, false) + "7 1999 1 1 0 0 0 1x 0 0 0 0 0 1\n");
  std::string runs;
  for (int year = 1; year <= 9000; ++year) {
    runs +=
        "9 " + std::to_string(year) + " 1 1 0 0 0 " + std::to_string(year % 7) + ".5 0 0 0 0 0 1\n";
  }
  folder.write("F9v4.m02", runs);
  const struct {
    std::uintmax_t keep_limit;
    bool wmo;
    std::size_t budget = StationPasses::CompactBudget;
  } keeps[] = {{0, false},
               {0, false, 1000},
               {StationPasses::OneReadLimit, false},
               {StationPasses::OneReadLimit, true}};
  for (const char* name : {"F7v4.m02", "F8v4.m02", "F9v4.m02"}) {
    for (const auto& keep : keeps) {
      ValueRule rule;
      rule.wmo = keep.wmo;
      rule.min_valid_percent = keep.wmo ? 0.0 : 80.0;
      auto passes = [&](unsigned spare) {
        ThreadPermits::add(spare);
        std::string said;
        InputFile file;
        EXPECT_FALSE(file.open(name));
        StationPasses station(name, std::move(file), ValueColumn, keep.wmo, keep.keep_limit,
                              keep.budget);
        std::vector<Error> warnings;
        if (auto error = station.scan_year_runs(warnings)) said += describe(*error);
        if (said.empty() && !station.begin_second_pass()) {
          auto make = [&](const YearRun& run, RunSeries& series, std::string& made) {
            made = format_number(run.year) + " " + std::to_string(series.valid) + "/" +
                   std::to_string(series.records) + series.incomplete.value_or("") + ":";
            for (double value : series.values) made += " " + format_number(value);
          };
          auto take = [&](const YearRun&, std::string& made) { said += made + "\n"; };
          EXPECT_FALSE(station.each_run<std::string>(rule, make, take));
          EXPECT_FALSE(station.finish());
        }
        ThreadPermits::end();
        return said;
      };
      SCOPED_TRACE(std::string(name) + (keep.wmo ? " with dates" : "") +
                   (keep.keep_limit == 0 ? " compact" : "") +
                   (keep.budget < StationPasses::CompactBudget ? " given up" : ""));
      const std::string alone = passes(0);
      EXPECT_EQ(passes(3), alone);
      EXPECT_FALSE(alone.empty());
    }
  }
}

// The stale-file check compares time stamps to the nanosecond.
TEST(Files, ChangedBeforeComparesWholeTimeStamps) {
  fixture::ScratchFolder folder;
  folder.write("a", "");
  folder.write("b", "");
  const std::string a = folder.path() + "/a", b = folder.path() + "/b";
  auto stamp = [](const std::string& path, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  const struct {
    time_t a_seconds;
    long a_nanoseconds;
    time_t b_seconds;
    long b_nanoseconds;
    bool before;
  } cases[] = {
      {1000, 0, 1001, 0, true},                       // older by a second
      {1000, 900'000'000, 1001, 100'000'000, true},   // older by less than a second, across one
      {1000, 100'000'000, 1000, 600'000'000, true},   // older by half a second within one
      {1000, 500'000'000, 1000, 500'000'000, false},  // equal
      {1001, 0, 1000, 999'999'999, false},            // newer
  };
  for (const auto& c : cases) {
    stamp(a, c.a_seconds, c.a_nanoseconds);
    stamp(b, c.b_seconds, c.b_nanoseconds);
    EXPECT_EQ(changed_before(a, b), c.before) << c.a_seconds << "." << c.a_nanoseconds;
  }
  EXPECT_FALSE(changed_before(a, folder.path() + "/none"));
}

// F1v4.dat -> results/link -> F1.dat, each link relative to its folder.
TEST(Files, AResultBehindAChainOfRelativeLinksIsWrittenThrough) {
  fixture::ScratchFolder folder;
  fixture::InFolder inside(folder);
  fs::create_directory(folder.path() + "/results");
  folder.write("results/F1.dat", "earlier\n");
  fs::create_symlink("F1.dat", folder.path() + "/results/link");
  fs::create_symlink("results/link", folder.path() + "/F1v4.dat");
  fixture::ScratchConsole said;
  OutputFile file("F1v4.dat");
  said.console.report(file.write("new\n"));
  said.console.report(file.close());
  EXPECT_EQ(said.err(), "");
  EXPECT_TRUE(fs::is_symlink(folder.path() + "/F1v4.dat"));
  EXPECT_TRUE(fs::is_symlink(folder.path() + "/results/link"));
  EXPECT_EQ(fixture::read_file(folder.path() + "/results/F1.dat"), "new\n");
  EXPECT_EQ(fs::read_symlink(folder.path() + "/F1v4.dat"), "results/link");
}

}  // namespace
}  // namespace stationdim
