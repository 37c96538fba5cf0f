// dimimport end to end: the archive it leaves, file by file, and what it
// leaves when it must not make one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace stationdim {
namespace {

namespace fs = std::filesystem;
using fixture::ProgramRun;
using fixture::ScratchFolder;
using Tree = std::map<std::string, std::string>;

// Every file below `folder`, by its path from there, with its content; a
// folder is listed as "NAME/".
Tree tree(const ScratchFolder& folder) {
  // A sorted map makes two trees compare equal whatever order the directory was walked in.
  Tree out;
  for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
    // Paths are relative to the scratch folder, so the keys match literals such as
    // "archive/inform2.dat" wherever that folder lies. The iterator also lists names that begin
    // with a dot, so a hidden working folder left behind would show up as a difference.
    std::string name = fs::relative(entry.path(), folder.path()).string();
    if (entry.is_directory()) {
      // Folders get entries of their own so that an empty one, which holds no file to betray it,
      // still counts in a comparison.
      out[name + "/"] = "";
    } else {
      out[name] = fixture::read_file(entry.path().string());
    }
  }
  return out;
}

// The program runs inside the scratch folder, so the tests pass bare file names and the messages
// they expect carry those same bare names. Tests that must stop the program at a step call
// run_in_folder themselves with RunOptions instead.
ProgramRun import(const ScratchFolder& folder, const std::vector<std::string>& arguments) {
  return fixture::run_in_folder(DIMIMPORT_PATH, folder, arguments);
}

// A .dly line of 31 days: `value(d)` for day d, -9999 where it gives none.
template <typename Value>
std::string dly_line(const std::string& id, int year, int month, const std::string& element,
                     Value&& value) {
  // The head takes 11 + 4 + 2 + 4 = 21 characters and a terminator, which fits the 32 bytes as
  // long as the id and the element keep within their widths: %-11s and %-4s pad but do not cut.
  char head[32];
  std::snprintf(head, sizeof head, "%-11s%04d%02d%-4s", id.c_str(), year, month, element.c_str());
  std::string line = head;
  // The line has 31 cells whatever the month, which gives it a fixed length of 21 + 31 * 8 = 269
  // characters before the newline. The test of cut and malformed lines relies on that length.
  for (int day = 1; day <= 31; ++day) {
    char cell[16];
    // A cell is five characters of value and three blanks, 8 in all. The %ld requires `value` to
    // return a long, which is why the lambdas below multiply by 10L; a plain int would not match
    // the format.
    std::snprintf(cell, sizeof cell, "%5ld   ", value(day));
    line += cell;
  }
  return line + "\n";
}

// The records of station `number` for every day of `year`, with `value` on
// the days of January and -9999 on all others.
std::string year_records(int number, int year, const std::vector<std::string>& january) {
  // `january` must hold at least 31 strings, as it is indexed by day without a check. They are
  // copied as text, so a caller has to spell a number just as the archive does: "5", not "5.0".
  std::string out;
  // The Gregorian rule: 2000 divides by 400 and gets 29 days, so its records run to 366 lines,
  // while a year such as 1900 would get 28.
  const int february = (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
  const int lengths[] = {31, february, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= lengths[month - 1]; ++day) {
      const std::string value = month == 1 ? january[static_cast<std::size_t>(day - 1)] : "-9999";
      // A record is station, year, month, day, three zeros, the value and six zeros. Day 5 of
      // January 2000 for station 1 comes out as "1 2000 1 5 0 0 0 5 0 0 0 0 0 0".
      out += std::to_string(number) + " " + std::to_string(year) + " " + std::to_string(month) +
             " " + std::to_string(day) + " 0 0 0 " + value + " 0 0 0 0 0 0\n";
    }
  }
  return out;
}

// A line in fixed columns: the blanks are part of the data, so the spacing has to stay as it is.
// The state, the flag and the number after the name are there to be skipped: stations.csv is
// expected to hold just "NEW YORK CNTRL PK TWR" as the name.
constexpr std::string_view StationsFile =
    "USW00094728  40.7789  -73.9692   39.6 NY NEW YORK CNTRL PK TWR                HCN 72506\n";

// January 2000 of TMAX in tenths: day d is 10·d, so d degrees; TMIN besides.
std::string new_york() {
  // The TMAX line comes first, and the tests that damage or cut this text by offset count on it.
  // The TMIN line has the opposite sign, so a value taken from the wrong element would show in the
  // records.
  return dly_line("USW00094728", 2000, 1, "TMAX", [](int day) { return 10L * day; }) +
         dly_line("USW00094728", 2000, 1, "TMIN", [](int day) { return -10L * day; });
}

// The TMAX values of new_york() as the archive spells them: tenths divided by ten, so the cell "
// 50" of day 5 becomes "5", with no decimal point.
std::vector<std::string> january_whole_degrees() {
  std::vector<std::string> values;
  for (int day = 1; day <= 31; ++day) values.push_back(std::to_string(day));
  return values;
}

TEST(Dimimport, GhcndArchiveFileByFile) {
  ScratchFolder folder;
  folder.write("USW00094728.dly", new_york());
  folder.write("ghcnd-stations.txt", std::string(StationsFile));
  // Taken before the run, so that the expected tree is the inputs plus the archive. A changed
  // input or a stray extra file fails the comparison as surely as a missing one.
  const Tree inputs = tree(folder);
  ProgramRun run = import(folder, {"ghcnd", "--element=TMAX", "--stations=ghcnd-stations.txt", "-o",
                                   "archive", "USW00094728.dly"});
  EXPECT_EQ(run.status, 0);
  // In "writing archive archive" the second word is the folder given to -o.
  EXPECT_EQ(
      run.out,
      "reading file USW00094728.dly...\nwriting archive archive: 1 station\n"
      "read it with its missing days as gaps: peryeardim -C archive --missing=-9999 --gaps\n");
  EXPECT_EQ(run.err, "");
  Tree expected = inputs;
  expected["archive/"] = "";
  // The station number, then latitude and longitude as the station file has them. The number 1 is
  // also the one in the name F1v4.m02.
  expected["archive/inform2.dat"] = "1 40.7789 -73.9692\n";
  expected["archive/stations.csv"] =
      "number,id,name,latitude,longitude,elevation,element,unit\n"
      "1,USW00094728,NEW YORK CNTRL PK TWR,40.7789,-73.9692,39.6,TMAX,degrees C\n";
  // The input holds January alone, but the record file is expected to cover the whole year, with
  // -9999 from February on.
  expected["archive/F1v4.m02"] = year_records(1, 2000, january_whole_degrees());
  EXPECT_EQ(tree(folder), expected);
}

TEST(Dimimport, PeryeardimReadsTheArchive) {
  ScratchFolder folder;
  folder.write("a.dly", new_york());
  // An ASSERT, since the rest of the test has nothing to read if the import fails.
  ASSERT_EQ(import(folder, {"ghcnd", "--element=TMAX", "-o", "archive", "a.dly"}).status, 0);
  // The second program reads what the first one wrote, which checks the format between the two
  // rather than a copy of it kept in the test.
  ProgramRun run = fixture::run_in_folder(fixture::path_of("peryeardim"), folder,
                                          {"-C", "archive", "--drop-missing"});
  EXPECT_EQ(run.status, 0) << run.err;
  // With the missing days dropped, the year 2000 comes down to the 31 January values 1 to 31, so
  // the dimension expected is that of this series alone.
  std::vector<double> january;
  for (int day = 1; day <= 31; ++day) january.push_back(day);
  EXPECT_EQ(fixture::read_file(folder.path() + "/archive/F1v4.dat"),
            "2000 " + fixture::expected_for(january).dimension + "\n");
}

TEST(Dimimport, AFileThatFailsLeavesNoArchive) {
  ScratchFolder folder;
  folder.write("a.dly", new_york());
  std::string bad = new_york();
  // Offset 21 + 8 * 4 = 53 is where the value of day 5 starts, behind the head and four cells.
  // Counted from one that is column 54, the one in the message. Five characters replace five, so
  // the line keeps its length and only the value is wrong.
  bad.replace(21 + 8 * 4, 5, " 1x2 ");
  folder.write("b.dly", bad);
  // The first 200 of the 269 characters of the TMAX line, without a newline. The message points at
  // column 201, the first one that is absent.
  folder.write("c.dly", new_york().substr(0, 200));
  const Tree before = tree(folder);
  ProgramRun run = import(
      folder, {"ghcnd", "--element=TMAX", "-o", "archive", "a.dly", "b.dly", "c.dly", "d.dly"});
  EXPECT_EQ(run.status, 1);
  // All four files are read although the second one fails already, so that one run reports the
  // faults of all of them. The last, d.dly, is deliberately not written.
  EXPECT_EQ(run.out,
            "reading file a.dly...\nreading file b.dly...\nreading file c.dly...\n"
            "reading file d.dly...\n");
  EXPECT_EQ(run.err,
            "dimimport: b.dly:1:54: malformed value ' 1x2 ' of day 5\n"
            "dimimport: c.dly:1:201: line of 200 characters cut short: a .dly line has 269\n"
            "dimimport: cannot open d.dly: No such file or directory\n"
            "dimimport: no archive written\n"
            "dimimport: 4 files, 3 failed, 0 warnings\n");
  EXPECT_EQ(tree(folder), before);
}

TEST(Dimimport, AnArchiveThereIsKeptUnlessForced) {
  ScratchFolder folder;
  folder.write("a.dly", new_york());
  fs::create_directory(folder.path() + "/archive");
  folder.write("archive/inform2.dat", "7 1 2\n");
  folder.write("archive/F7v4.m02", "old\n");
  // A file that belongs to no archive: it has to survive both the refusal and the forced import
  // below.
  folder.write("archive/notes.txt", "mine\n");
  const Tree before = tree(folder);
  ProgramRun refused = import(folder, {"ghcnd", "--element=TMAX", "-o", "archive", "a.dly"});
  EXPECT_EQ(refused.status, 1);
  // The refusal concerns the output folder and not an input, so the summary has 0 failed files and
  // a separate count of 1 error.
  EXPECT_EQ(refused.err,
            "dimimport: archive: holds an archive already (inform2.dat): name another folder, or "
            "give --force to replace it\n"
            "dimimport: no archive written\n"
            "dimimport: 1 file, 0 failed, 0 warnings, 1 error\n");
  EXPECT_EQ(tree(folder), before);

  ProgramRun forced =
      import(folder, {"ghcnd", "--element=TMAX", "-o", "archive", "--force", "a.dly"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  // Starting from the old tree says that --force replaces the files of the same name and leaves
  // the rest: F7v4.m02 and notes.txt stay with their old content.
  Tree expected = before;
  // Without --stations the coordinates are unknown: they become 0 0 here, while in stations.csv
  // the name, the coordinates and the elevation are left empty.
  expected["archive/inform2.dat"] = "1 0 0\n";
  expected["archive/stations.csv"] =
      "number,id,name,latitude,longitude,elevation,element,unit\n"
      "1,USW00094728,,,,,TMAX,degrees C\n";
  expected["archive/F1v4.m02"] = year_records(1, 2000, january_whole_degrees());
  EXPECT_EQ(tree(folder), expected);

  // A record file there already, without a station list: new files only.
  ScratchFolder other;
  other.write("a.dly", new_york());
  fs::create_directory(other.path() + "/archive");
  other.write("archive/F1v4.m02", "old\n");
  const Tree kept = tree(other);
  ProgramRun clash = import(other, {"ghcnd", "--element=TMAX", "-o", "archive", "a.dly"});
  EXPECT_EQ(clash.status, 1);
  // With no inform2.dat in the folder, it is the record file that would be overwritten which
  // causes the refusal, and the message names it.
  EXPECT_EQ(clash.err,
            "dimimport: archive/F1v4.m02: is there already: name another folder, or give --force "
            "to replace it\n"
            "dimimport: no archive written\n"
            "dimimport: 1 file, 0 failed, 0 warnings, 1 error\n");
  EXPECT_EQ(tree(other), kept);
}

TEST(Dimimport, UsageErrors) {
  // Each case gives the arguments and the middle of the message; the program's name before it and
  // the hint after it are the same for all and are added in the loop.
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{}, "missing FORMAT: ghcnd, ghcnd-csv, ecad, gsod or csv"},
      {{"dly", "a"}, "unknown format 'dly': ghcnd, ghcnd-csv, ecad, gsod or csv"},
      {{"ghcnd", "--element=TMAX"}, "missing FILE after the format"},
      {{"ghcnd", "a.dly"}, "--element=NAME is needed (TMAX, TMIN, PRCP...)"},
      {{"ghcnd", "--element=TMAX", "--id=2", "a.dly"},
       "--id, --date, --value, --delimiter, --header and --missing are for the csv format"},
      {{"csv", "--date=1", "a.csv"}, "--date=COLUMN and --value=COLUMN are needed"},
      {{"gsod", "--element=TEMP", "--keep-suspect", "a.csv"},
       "--keep-suspect is for the ecad format"},
      {{"gsod", "--element=TEMP", "--stations=s.txt", "a.csv"},
       "--stations is for the ghcnd, ghcnd-csv and ecad formats"},
      {{"ghcnd", "--kmax=3", "a.dly"}, "unrecognized option '--kmax'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    ScratchFolder folder;
    ProgramRun run = import(folder, c.arguments);
    // Status 2 marks a faulty command line, in contrast to the status 1 of an import that fails.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "dimimport: " + c.error + "\nTry 'dimimport --help'.\n");
    // The folder is given no input files, so the ones named in the arguments do not exist. That
    // the complaint is still about the usage shows that the arguments are checked before a file is
    // opened.
    EXPECT_TRUE(tree(folder).empty());
  }
}

constexpr std::string_view GsodHeader =
    "\"STATION\",\"DATE\",\"LATITUDE\",\"LONGITUDE\",\"ELEVATION\",\"NAME\",\"TEMP\","
    "\"TEMP_ATTRIBUTES\"\n";

// The name contains a comma, so a reader that split at commas without regard to the quotes would
// shift TEMP by one column. It also forces quotes around the name in the stations.csv expected
// below.
std::string gsod_day(const std::string& station, const std::string& date, const std::string& temp) {
  return "\"" + station + "\",\"" + date +
         "\",\"70.9333333\",\"-8.6666667\",\"9.0\",\"JAN MAYEN, " + "NO\",\"" + temp +
         "\",\"24\"\n";
}

TEST(Dimimport, GsodStationYearsMergeIntoStations) {
  ScratchFolder folder;
  // Two 11-digit ids that share their first five digits; a station's years
  // in files of their own, the later one first.
  folder.write("2020.csv", std::string(GsodHeader) + gsod_day("01001099999", "2020-01-02", "1.5") +
                               gsod_day("01001499999", "2020-01-01", "2.5"));
  // 9999.9 stands for a missing temperature here: the record of 2019-12-31 is expected to hold
  // -9999.
  folder.write("2019.csv",
               std::string(GsodHeader) + gsod_day("01001099999", "2019-12-31", "9999.9"));
  ProgramRun run =
      import(folder, {"gsod", "--element=TEMP", "-o", "archive", "2020.csv", "2019.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  const Tree files = tree(folder);
  // Two stations although their ids share a prefix, with the leading zeros of both kept in
  // stations.csv. The elevation "9.0" is written there as 9.
  EXPECT_EQ(files.at("archive/inform2.dat"), "1 70.9333333 -8.6666667\n2 70.9333333 -8.6666667\n");
  EXPECT_EQ(files.at("archive/stations.csv"),
            "number,id,name,latitude,longitude,elevation,element,unit\n"
            "1,01001099999,\"JAN MAYEN, NO\",70.9333333,-8.6666667,9,TEMP,degrees F\n"
            "2,01001499999,\"JAN MAYEN, NO\",70.9333333,-8.6666667,9,TEMP,degrees F\n");
  const std::string& first = files.at("archive/F1v4.m02");
  // Station 1 has one day in each of two years, and both years are filled: 365 lines for 2019 and
  // 366 for 2020.
  EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 365 + 366);
  // The turn of the year shows the order: 2019 comes before 2020 although its file was given
  // second. January 1st, which neither file has for this station, stands between the two as
  // missing.
  EXPECT_NE(first.find("1 2019 12 31 0 0 0 -9999 0 0 0 0 0 0\n1 2020 1 1 0 0 0 -9999 0 0 0 0 0 0\n"
                       "1 2020 1 2 0 0 0 1.5 0 0 0 0 0 0\n"),
            std::string::npos);
  EXPECT_NE(files.at("archive/F2v4.m02").find("2 2020 1 1 0 0 0 2.5 0 0 0 0 0 0\n"),
            std::string::npos);
}

// A line far beyond its format's length is an error as soon as it is read,
// naming its line, so that it costs no more memory than the format's longest.
TEST(Dimimport, ALineFarBeyondItsFormatIsAnErrorAtOnce) {
  ScratchFolder folder;
  const std::string york = new_york();
  const std::string first = york.substr(0, york.find('\n') + 1);
  folder.write("a.dly", first + first.substr(0, 100) + std::string(3 << 20, '7') + "\n" + first);
  ProgramRun run = import(folder, {"ghcnd", "--element=TMAX", "-o", "archive", "a.dly"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "dimimport: a.dly:2: line longer than 1024 bytes: no line of this format is as long\n"
            "dimimport: no archive written\n"
            "dimimport: 1 file, 1 failed, 0 warnings\n");
}

// A CSV saved with a byte-order mark before its header reads as without
// one; a pipe is no station file, as it is no file of the other programs.
TEST(Dimimport, AByteOrderMarkIsNoTextAndAPipeNoFile) {
  ScratchFolder folder;
  // The escape \xBF ends before "id" because 'i' is no hexadecimal digit. A first column whose
  // name began with a to f would be swallowed by the escape and would need a string literal of its
  // own.
  folder.write("a.csv", "\xEF\xBB\xBFid,date,value\nX,2000-12-31,1.5\n");
  // The mark sits directly before "id", the column that --id asks for, so if it were taken as part
  // of the name the column would not be found.
  ProgramRun run =
      import(folder, {"csv", "--id=id", "--date=date", "--value=value", "-o", "archive", "a.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Nothing ever writes into this pipe. A program that opened it for reading in the ordinary,
  // blocking way would wait without end, so that the run returns at all is part of the check.
  ASSERT_EQ(::mkfifo((folder.path() + "/pipe.dly").c_str(), 0600), 0);
  run = import(folder, {"ghcnd", "--element=TMAX", "-o", "other", "pipe.dly"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "dimimport: cannot read pipe.dly: not a regular file\n"
            "dimimport: no archive written\n"
            "dimimport: 1 file, 1 failed, 0 warnings\n");
}

// A dated CSV may hold a station's years in files of their own, as GSOD does.
TEST(Dimimport, CsvStationYearsMergeAcrossFiles) {
  ScratchFolder folder;
  folder.write("a.csv", "id,date,value\nX,2000-12-31,1.5\nY,2000-06-01,4\n");
  folder.write("b.csv", "id,date,value\nX,2001-01-01,2.5\n");
  ProgramRun run = import(folder, {"csv", "--id=id", "--date=date", "--value=value", "-o",
                                   "archive", "a.csv", "b.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  const Tree files = tree(folder);
  EXPECT_EQ(files.at("archive/inform2.dat"), "1 0 0\n2 0 0\n");
  const std::string& x = files.at("archive/F1v4.m02");
  // X has one day in each year, yet both are filled: 366 lines for the leap year 2000 and 365 for
  // 2001.
  EXPECT_EQ(std::count(x.begin(), x.end(), '\n'), 366 + 365);
  EXPECT_NE(x.find("1 2000 12 31 0 0 0 1.5 0 0 0 0 0 0\n1 2001 1 1 0 0 0 2.5 0 0 0 0 0 0\n"),
            std::string::npos);
  const std::string& y = files.at("archive/F2v4.m02");
  // The years are those of the station itself: Y has a day in 2000 alone and gets no lines for
  // 2001, although X reaches that far.
  EXPECT_EQ(std::count(y.begin(), y.end(), '\n'), 366);
}

// An output folder that exists is locked as every results folder is: an
// import into one that another run holds stops before it writes anything.
TEST(Dimimport, AFolderAnotherRunHoldsIsLeftAlone) {
  ScratchFolder folder;
  folder.write("a.dly", new_york());
  fs::create_directory(folder.path() + "/archive");
  // flock works on an open descriptor, so the folder itself is opened and no lock file appears in
  // the tree.
  const int held = ::open((folder.path() + "/archive").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  // LOCK_NB makes the test fail here instead of hanging if the lock cannot be had. A flock lock
  // belongs to the open file description, so the import, which opens the folder for itself, runs
  // into it.
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  const Tree before = tree(folder);
  ProgramRun run = import(folder, {"ghcnd", "--element=TMAX", "-o", "archive", "a.dly"});
  ::close(held);
  EXPECT_EQ(run.status, 1);
  // The message gives the resolved path of the folder and not the "archive" of the command line,
  // hence canonical(), which also follows links on the way to the scratch folder.
  EXPECT_EQ(run.err, "dimimport: " + fs::canonical(folder.path() + "/archive").string() +
                         ": another run is writing its results in this folder\n"
                         "dimimport: no archive written\n"
                         "dimimport: 1 file, 0 failed, 0 warnings, 1 error\n");
  EXPECT_EQ(tree(folder), before);
  // Once it is free, the import goes ahead.
  EXPECT_EQ(import(folder, {"ghcnd", "--element=TMAX", "-o", "archive", "a.dly"}).status, 0);
}

TEST(Dimimport, AStationInTwoFilesOfAFormatThatHoldsItWhole) {
  ScratchFolder folder;
  folder.write("a.dly", new_york());
  folder.write("b.dly", new_york());
  ProgramRun run = import(folder, {"ghcnd", "--element=TMAX", "-o", "archive", "a.dly", "b.dly"});
  // The same situation that merges for GSOD and dated CSV files is an error for ghcnd. It is
  // charged to the later file, so the summary has 1 failure in 2 files.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(
      run.err,
      "dimimport: b.dly: station USW00094728 is in a.dly already: a file of this format holds "
      "all of a station's days\n"
      "dimimport: no archive written\n"
      "dimimport: 2 files, 1 failed, 0 warnings\n");
  EXPECT_FALSE(fs::exists(folder.path() + "/archive"));
}

TEST(Dimimport, MoreStationsThanAnArchiveHolds) {
  ScratchFolder folder;
  std::string text = "id,date,value\n";
  // The ids run from s0 to s99999, which is 100000 stations, one more than the limit; this is why
  // s99999 is the one named as the 100000th. One day for each keeps the input small.
  for (int i = 0; i < 100000; ++i) text += "s" + std::to_string(i) + ",2000-01-01,1\n";
  folder.write("many.csv", text);
  ProgramRun run = import(
      folder, {"csv", "--id=id", "--date=date", "--value=value", "-o", "archive", "many.csv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "dimimport: many.csv: station s99999 would be the 100000th: an archive holds at most "
            "99999 stations, as its file names carry five significant digits; import the files in "
            "parts, each into its own folder (-o)\n"
            "dimimport: no archive written\n"
            "dimimport: 1 file, 1 failed, 0 warnings\n");
  // The one entry is many.csv itself: the 99999 stations that would fit are not written either.
  EXPECT_EQ(tree(folder).size(), 1u);
}

TEST(Dimimport, WarningsForWhatIsLeftOut) {
  ScratchFolder folder;
  folder.write("a.dly", new_york());
  // A valid station list that lacks the station of a.dly; the last run of this test uses it.
  folder.write("s.txt", "XXX00000001   1.0000    2.0000    3.0 XX SOMEWHERE\n");
  // An element the files lack imports nothing: an error that names the
  // elements they hold, and no archive, empty or not.
  ProgramRun run = import(folder, {"ghcnd", "--element=PRCP", "-o", "none", "a.dly"});
  EXPECT_EQ(run.status, 1);
  // A single file without the element is a warning, and its file does not count as failed. That no
  // file has it is the error which makes the status 1.
  EXPECT_EQ(run.err,
            "dimimport: a.dly: warning: no PRCP values: nothing of it is imported\n"
            "dimimport: no PRCP values in the files: nothing to import; they hold TMAX, TMIN: "
            "--element names one of them\n"
            "dimimport: no archive written\n"
            "dimimport: 1 file, 0 failed, 1 warning, 1 error\n");
  EXPECT_FALSE(fs::exists(folder.path() + "/none"));
  // An element is named in any case.
  run = import(folder, {"ghcnd", "--element=tmax", "-o", "lower", "a.dly"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(fixture::read_file(folder.path() + "/lower/inform2.dat"), "1 0 0\n");
  run = import(folder, {"ghcnd", "--element=TMAX", "--stations=s.txt", "-o", "one", "a.dly"});
  // A station without an entry in the list is imported all the same: the warning leaves the status
  // at 0.
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "dimimport: a.dly: warning: station USW00094728 is not in s.txt: no name or "
            "coordinates\n"
            "dimimport: 1 file, 0 failed, 1 warning\n");
}

TEST(Dimimport, InterruptedWhileTheArchiveIsMade) {
  // Two moments, each with an output folder that is new or there already, make four cases, as what
  // has to be undone differs between them.
  for (const fixture::Step step : {fixture::Step::Creating, fixture::Step::Placing}) {
    for (const char* into : {"new", "existing"}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(step)) + " " + into);
      ScratchFolder folder;
      folder.write("a.dly", new_york());
      // The folder is made empty, so there is nothing in it that would call for --force.
      if (std::string(into) == "existing") fs::create_directory(folder.path() + "/archive");
      const Tree before = tree(folder);
      // Which file the step is caught at: the first record file while files are being created, the
      // station list while they are put in place.
      const std::string file = step == fixture::Step::Creating ? "F1v4.m02" : "inform2.dat";
      // Shows that the program really reached the step. Without this flag a step that never came
      // would look merely like a wrong exit status.
      bool stopped = false;
      // The callback captures the locals by reference, so they must outlive the run below, during
      // which it is called.
      fixture::RunOptions options = fixture::stopped_at(step, file, [&](pid_t program) {
        stopped = true;
        kill(program, SIGINT);
      });
      options.arguments = {"ghcnd", "--element=TMAX", "-o", "archive", "a.dly"};
      ProgramRun run = fixture::run_in_folder(DIMIMPORT_PATH, folder, options);
      EXPECT_TRUE(stopped);
      // The shell's convention for a program ended by a signal: 128 + 2 = 130 for SIGINT.
      EXPECT_EQ(run.status, 128 + SIGINT);
      // A new folder has to be gone again and an existing one has to be there and empty, with no
      // half-made file in either case.
      EXPECT_EQ(tree(folder), before);
    }
  }
}

// --force into an archive whose files cannot all be replaced (a folder where
// a record file goes): the old station list goes first and the new one
// would come last, so that no list is left beside record files of another
// archive.
TEST(Dimimport, AForcedImportThatFailsLeavesNoStationList) {
  ScratchFolder folder;
  folder.write("a.dly", new_york());
  fs::create_directory(folder.path() + "/archive");
  // A list of two stations, while the import brings one: left in place, it would describe an
  // archive that the new files do not match.
  folder.write("archive/inform2.dat", "1 0 0\n2 0 0\n");
  folder.write("archive/F2v4.m02", "old\n");
  // A file cannot be put over a folder, so replacing F1v4.m02 fails even with --force.
  fs::create_directory(folder.path() + "/archive/F1v4.m02");
  ProgramRun run = import(folder, {"ghcnd", "--element=TMAX", "--force", "-o", "archive", "a.dly"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "dimimport: cannot create archive/F1v4.m02: Is a directory: the folder holds no "
            "archive now; import again\n"
            "dimimport: no archive written\n"
            "dimimport: 1 file, 0 failed, 0 warnings, 1 error\n");
  EXPECT_FALSE(fs::exists(folder.path() + "/archive/inform2.dat"));
  // The old record file of station 2 has no counterpart in the new archive and stays. Without a
  // list beside it, it no longer counts as part of an archive, as the message says.
  EXPECT_EQ(fixture::read_file(folder.path() + "/archive/F2v4.m02"), "old\n");
}

// Another run that makes the new output folder while this import reads
// into its hidden one: the import names the cause and leaves the other's.
TEST(Dimimport, ANewFolderMadeMeanwhileByAnotherRun) {
  ScratchFolder folder;
  folder.write("a.dly", new_york());
  fixture::RunOptions options =
      fixture::stopped_at(fixture::Step::Placing, "inform2.dat", [&](pid_t) {
        fs::create_directory(folder.path() + "/archive");
        folder.write("archive/inform2.dat", "9 0 0\n");
      });
  options.arguments = {"ghcnd", "--element=TMAX", "-o", "archive", "a.dly"};
  ProgramRun run = fixture::run_in_folder(DIMIMPORT_PATH, folder, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "dimimport: archive: made meanwhile by another run, which writes into it: name "
            "another folder, or import again with --force once it is done\n"
            "dimimport: no archive written\n"
            "dimimport: 1 file, 0 failed, 0 warnings, 1 error\n");
  // The content "9 0 0" differs from the "1 0 0" this import would write, so it tells whose list
  // is in the folder.
  EXPECT_EQ(fixture::read_file(folder.path() + "/archive/inform2.dat"), "9 0 0\n");
  // The other run's folder as it made it, and no hidden folder left.
  EXPECT_EQ(tree(folder),
            (Tree{{"a.dly", new_york()}, {"archive/", ""}, {"archive/inform2.dat", "9 0 0\n"}}));
}

}  // namespace
}  // namespace stationdim
