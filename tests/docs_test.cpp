// The documentation that ships with the programs: each --help text agrees
// with its man page, and the gnuplot scripts render (where gnuplot is).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/fixtures.h"

namespace stationdim {
namespace {

using fixture::ProgramRun;
using fixture::read_file;
using fixture::ScratchFolder;

// The man page's text without its requests and with plain dashes, lines
// joined by blanks.
std::string man_text(const std::string& program) {
  std::istringstream page(read_file(std::string(MANUAL_DIR) + "/" + program + ".1"));
  std::string text, line;
  while (std::getline(page, line)) {
    // A line that begins with a dot is dropped together with its text, so words that stand in a
    // request, such as a name after .B, are not in the result. Checks for such words read the
    // page's source instead.
    if (line.empty() || line[0] == '.') continue;
    // One backslash goes per turn until no pair is left, so "\-\-help" becomes "--help". The
    // search starts over each time, and it ends because each turn shortens the line.
    for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
    // The blank lets a sentence that is broken over several source lines be found as one piece of
    // text.
    text += line + " ";
  }
  return text;
}

// Every option `help` names (a word that starts with `dashes`), the man page
// of `program` names too.
void expect_options_in_man_page(const std::string& help, const std::string& program,
                                const std::string& dashes) {
  // The source is searched with its request lines, unlike in man_text, since an option can stand
  // in one of them.
  std::string source = read_file(std::string(MANUAL_DIR) + "/" + program + ".1");
  for (std::size_t at; (at = source.find("\\-")) != std::string::npos;) source.erase(at, 1);
  std::istringstream words(help);
  for (std::string word; words >> word;) {
    if (!word.starts_with(dashes)) continue;
    // Cuts an argument or a comma off the option: "--kmax=N" and "--kmax," both become "--kmax".
    // The search below is for a part of the text, so a longer option that begins the same way
    // satisfies it too.
    word = word.substr(0, word.find_first_of("=,"));
    EXPECT_NE(source.find(word), std::string::npos) << word;
  }
}

TEST(Docs, HelpAgreesWithTheManPage) {
  // A copy, as higuchi and dimimport are checked here in addition to the programs of the shared
  // list.
  std::vector<fixture::Program> programs = fixture::Programs;
  programs.push_back({"higuchi", HIGUCHI_PATH});
  programs.push_back({"dimimport", DIMIMPORT_PATH});
  for (const auto& [name, path] : programs) {
    SCOPED_TRACE(name);
    ScratchFolder folder;
    std::string help = fixture::run_in_folder(path, folder, {"--help"}).out;
    std::string page = man_text(name);
    // The description: the lines between the usage line and "Works in" (or
    // the options).
    std::string description = help.substr(help.find('\n') + 1);
    // The description ends at whichever of the three markers comes first. A marker that is not
    // found gives npos, the largest value, so it never wins over one that is, and with none found
    // the whole text is kept.
    description = description.substr(
        0, std::min({description.find("\nWorks in"), description.find("\nA series"),
                     description.find("\nFormats:")}));
    // Line ends become blanks, as man_text joins its lines, so the two texts may be broken at
    // different places. The first letter is made small below because the comparison is exact and
    // the man page has it inside a sentence.
    std::replace(description.begin(), description.end(), '\n', ' ');
    description[0] = static_cast<char>(std::tolower(description[0]));
    EXPECT_NE(page.find(description), std::string::npos) << description;
    // These two are not held to the sentence about the current folder, which belongs to the
    // programs of the shared list.
    if (name != "higuchi" && name != "dimimport") {
      EXPECT_NE(page.find("It works in the current folder, or in DIR with -C."), std::string::npos);
    }
    expect_options_in_man_page(help, name, "--");
    // Every file the help names, the man page names too.
    std::istringstream words(help);
    std::string word;
    while (words >> word) {
      if (word.find(".dat") == std::string::npos && word.find(".m02") == std::string::npos)
        continue;
      // F<station>v4.m02 stands in the man page as F, station and v4.m02.
      std::string named = word.substr(word.find('>') == std::string::npos ? 0 : word.find('>') + 1);
      // Cuts the punctuation that follows a name in running text, so "higuchi.dat," is looked up
      // as "higuchi.dat".
      named = named.substr(0, named.find_first_of(",)"));
      EXPECT_NE(read_file(std::string(MANUAL_DIR) + "/" + name + ".1").find(named),
                std::string::npos)
          << named;
    }
  }
}

TEST(Docs, DimplotHelpAgreesWithItsManPageAndTheSuitesVersion) {
  ScratchFolder folder;
  const std::string dimplot = std::string(SOURCE_DIR) + "/plots/dimplot";
  const std::string help = fixture::run_in_folder(dimplot, folder, {"--help"}).out;
  ASSERT_TRUE(help.starts_with("Usage: dimplot")) << help;
  expect_options_in_man_page(help, "dimplot", "-");
  const std::string source = read_file(std::string(SOURCE_DIR) + "/man/dimplot.1");
  for (const std::string plot : {"curve", "year", "stations", "map", "trend", "scan"}) {
    EXPECT_NE(help.find("  " + plot), std::string::npos) << plot;
    EXPECT_NE(source.find(".B " + plot), std::string::npos) << plot;
  }
  const std::string version = fixture::run_in_folder(HIGUCHI_PATH, folder, {"--version"}).out;
  EXPECT_EQ(fixture::run_in_folder(dimplot, folder, {"--version"}).out,
            "dimplot" + version.substr(version.find(' ')));
  const ProgramRun bad = fixture::run_in_folder(dimplot, folder, {"--bogus"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err, "dimplot: unrecognized option '--bogus'\nTry 'dimplot --help'.\n");
}

// The anchor a heading of a Markdown page gets: lower case, without what
// is neither a letter, a digit, a blank, '-' nor '_', blanks made '-'.
std::string heading_anchor(std::string_view heading) {
  std::string anchor;
  for (const char c : heading) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == ' ') {
      anchor += '-';
    } else if (std::isalnum(byte) || c == '-' || c == '_') {
      anchor += static_cast<char>(std::tolower(byte));
    }
  }
  return anchor;
}

std::vector<std::string> anchors_of(const std::string& page) {
  std::vector<std::string> anchors;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t text = line.find_first_not_of('#');
    if (text > 0 && text != std::string::npos && line[text] == ' ') {
      anchors.push_back(heading_anchor(std::string_view(line).substr(text + 1)));
    }
  }
  return anchors;
}

// Every link of the README and of docs/ to a file of the tree leads to one
// that is there, and to a heading of it where it names one.
TEST(Docs, EveryLinkOfThePagesLeadsSomewhere) {
  namespace fs = std::filesystem;
  std::vector<fs::path> pages{fs::path(SOURCE_DIR) / "README.md"};
  for (const auto& entry : fs::directory_iterator(fs::path(SOURCE_DIR) / "docs")) {
    if (entry.path().extension() == ".md") pages.push_back(entry.path());
  }
  int links = 0;
  for (const fs::path& page : pages) {
    const std::string text = read_file(page.string());
    // Each "](target)" of the page, the target without blanks.
    for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
      const std::size_t close = text.find(')', at + 2);
      if (close == std::string::npos) break;
      const std::string target = text.substr(at + 2, close - at - 2);
      if (target.empty() || target.find_first_of(" \t\n") != std::string::npos) continue;
      if (target.starts_with("http://") || target.starts_with("https://")) continue;
      ++links;
      const std::size_t hash = target.find('#');
      const std::string file = target.substr(0, hash);
      const fs::path path = file.empty() ? page : page.parent_path() / file;
      SCOPED_TRACE(page.filename().string() + ": " + target);
      ASSERT_TRUE(fs::exists(path));
      if (hash == std::string::npos || path.extension() != ".md") continue;
      const std::vector<std::string> anchors = anchors_of(read_file(path.string()));
      EXPECT_NE(std::find(anchors.begin(), anchors.end(), target.substr(hash + 1)), anchors.end());
    }
  }
  EXPECT_GT(links, 20);
}

// The shell looks the command up and nothing is run. The tests that draw are skipped when it is
// not there, so the suite can pass on a machine without gnuplot.
bool gnuplot_on_path() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

// A PNG file whose header names its width and height.
void expect_picture(const std::string& png, unsigned width, unsigned height) {
  // This must come first and must be an assertion: the checks below read up to byte 23, which a
  // shorter text would not have. It returns from this function alone, so the test that called it
  // goes on.
  ASSERT_GT(png.size(), 1000u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  auto big_endian = [&](std::size_t at) {
    unsigned value = 0;
    // The cast keeps bytes from 0x80 up from being read as negative, which would fill the upper
    // bits. Width 800 is stored as 00 00 03 20: 3·256 + 32 = 800.
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(png[at + i]);
    return value;
  };
  // After the 8 bytes of signature come 4 of chunk length and then the chunk's type. IHDR must be
  // the first chunk, with the width at byte 16 and the height at byte 20.
  EXPECT_EQ(png.substr(12, 4), "IHDR");
  EXPECT_EQ(big_endian(16), width);
  EXPECT_EQ(big_endian(20), height);
}

TEST(Plots, EveryScriptDrawsSomethingTrueForEveryInput) {
  if (!gnuplot_on_path()) GTEST_SKIP() << "gnuplot is not on PATH (apt-get install gnuplot-nox)";
  const struct {
    std::string script;
    std::string data;
    unsigned width, height;
  } cases[] = {
      {"curve", "1 0.111111\n2 0.533333\n3 0.9\n", 800, 600},
      {"curve", "1 0.5\n", 800, 600},                // one point: no slope
      {"curve", "1 inf\n2 inf\n3 inf\n", 800, 600},  // a constant series
      {"curve", "1 0.2\n2 inf\n3 0.6\n4 nan\n", 800, 600},
      {"curve", "", 800, 600},
      {"per_year", "1990 1.5\n1991 nan\n1992 1.7\n1993 2.3\n", 800, 600},
      {"per_year", "1990 nan\n", 800, 600},
      {"per_year", "", 800, 600},
      {"stations", "1 2 3 1.5 1.2 1.9\n4 5 6 nan nan nan\n", 1000, 600},
      {"stations", "", 1000, 600},
      {"map", "1  52.5 13.4 1.97\n2  48.1 11.6 nan\n3  50 9 1.5\n", 900, 700},
      {"map", "", 900, 700},
      {"trend", "13.4 52.5 0.01 0.01 A\n11.6 48.1 -0.02 0.4 B\n8.7 50.1 0 1 C\n", 1050, 700},
      {"trend", "13.4 52.5 nan nan A\n", 1050, 700},
      {"trend", "", 1050, 700},
      {"scan", "2 1.8\n3 1.75\n4 inf\n5 nan\n", 800, 600},
      {"scan", "", 800, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script + ": " + c.data);
    ScratchFolder folder;
    folder.write("input.dat", c.data);
    std::string command = "cd '" + folder.path() + "' && gnuplot -e \"input='input.dat'; output='" +
                          c.script + ".png'\" '" + SOURCE_DIR + "/plots/" + c.script +
                          ".gp' 2>gnuplot.err";
    EXPECT_EQ(std::system(command.c_str()), 0) << folder.files().at("gnuplot.err");
    // gnuplot says nothing but warnings about points it leaves out.
    std::istringstream said(folder.files().at("gnuplot.err"));
    for (std::string line; std::getline(said, line);) {
      EXPECT_TRUE(line.empty() || line.find("arning") != std::string::npos ||
                  line.starts_with("  ") || line.find("Read ") != std::string::npos)
          << line;
    }
    expect_picture(folder.files().at(c.script + ".png"), c.width, c.height);
  }
}

TEST(Plots, DimplotRendersTheResultsOfAFolder) {
  if (!gnuplot_on_path()) GTEST_SKIP() << "gnuplot is not on PATH (apt-get install gnuplot-nox)";
  ScratchFolder folder;
  folder.write("inform2.dat", "27612 55.75 37.62\n");
  folder.write("higuchi.dat", "1 0.111111\n2 0.533333\n3 0.9\n");
  folder.write("F27612v4.dat", "1990 1.5\n1991 1.6\n");
  folder.write("inf_fr_m.dat", "27612 55.75 37.62 1.55 1.5 1.6\n");
  folder.write("inf_fr_ye.dat", "27612  55.75 37.62 1.4\n");
  std::string series;
  // 101 is prime, so the 100 values are all different. They jump about but are the same on each
  // run.
  for (int i = 0; i < 100; ++i) series += std::to_string(i * 37 % 101) + "\n";
  folder.write("series.txt", series);
  const std::string dimplot = std::string(SOURCE_DIR) + "/plots/dimplot";
  // The folder of higuchi is put in front of PATH below, so that `dimplot scan` finds the program
  // under test and not another one that may be installed.
  const std::string path = std::filesystem::path(HIGUCHI_PATH).parent_path().string();
  // The commands go into the shell line without quotes on purpose: "year 27612" must arrive as two
  // arguments.
  for (const std::string command :
       {"curve", "year 27612", "stations", "map", "scan series.txt --kmax=20"}) {
    SCOPED_TRACE(command);
    const std::string line = "cd '" + folder.path() + "' && PATH='" + path + "':\"$PATH\" '" +
                             dimplot + "' " + command + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0);
  }
  const auto files = folder.files();
  for (const std::string png :
       {"curve.png", "year-27612.png", "stations.png", "map.png", "scan.png"}) {
    // Checked before at(), which would throw for a picture that was not made and leave the others
    // unchecked.
    ASSERT_EQ(files.count(png), 1u) << png;
    EXPECT_EQ(files.at(png).substr(1, 3), "PNG");
  }
  // Station 99 has no per-year file here, so the command must fail and not draw an empty plot.
  EXPECT_NE(
      std::system(("cd '" + folder.path() + "' && '" + dimplot + "' year 99 2>/dev/null").c_str()),
      0);
}

// What dimplot hands gnuplot, recorded by a gnuplot of the test's own: the
// assignments of -e, then the input file, a call after the other.
class RecordedPlots {
 public:
  RecordedPlots() {
    folder_.write("gnuplot",
                  "#!/bin/sh\n"
                  "input=$(printf '%s' \"$2\" | sed -n \"s/^input='\\([^']*\\)'.*/\\1/p\")\n"
                  "{ printf '%s\\n' \"$2\"; cat \"$input\"; } >> \"$(dirname \"$0\")/calls\"\n");
    std::filesystem::permissions(folder_.path() + "/gnuplot", std::filesystem::perms::owner_all);
  }
  // Runs dimplot with `arguments` in `archive`; what gnuplot was handed.
  std::string run(const ScratchFolder& archive, const std::string& arguments) const {
    std::filesystem::remove(folder_.path() + "/calls");
    const std::string line = "cd '" + archive.path() + "' && PATH='" + folder_.path() + ":" +
                             std::filesystem::path(HIGUCHI_PATH).parent_path().string() +
                             "':\"$PATH\" sh '" + SOURCE_DIR + "/plots/dimplot' " + arguments +
                             " >/dev/null 2>'" + folder_.path() + "/said'";
    status_ = std::system(line.c_str());
    const auto files = folder_.files();
    said_ = files.at("said");
    return files.count("calls") ? files.at("calls") : "";
  }
  int status() const { return status_; }
  const std::string& said() const { return said_; }

 private:
  ScratchFolder folder_;
  mutable int status_ = 0;
  mutable std::string said_;
};

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Titles name the station by the id and name stations.csv gives it, else by
// its number and descriptors, with the element, the unit and the kmax; the
// maps place the stations by stations.csv's coordinates.
TEST(Plots, DimplotNamesTheStationsInTitles) {
  ScratchFolder archive;
  archive.write("inform2.dat", "7001 52.5 13.4\n7004 53.6 10\n");
  archive.write("F7004v4.dat", "1990 1.5\n1991 1.6\n");
  archive.write("inf_fr_m.dat", "7001 52.5 13.4 1.5 1.4 1.6\n7004 53.6 10 1.55 1.5 1.6\n");
  archive.write("inf_fr_ye.dat", "7001  52.5 13.4 1.4\n7004  0 0 1.5\n");
  const RecordedPlots plots;
  std::string handed = plots.run(archive, "year 7004");
  EXPECT_TRUE(has(handed, "name='station 7004 (53.6, 10)'; kmax_used=30;")) << handed;
  handed = plots.run(archive, "map");
  EXPECT_TRUE(has(handed, "xname='second descriptor'")) << handed;
  EXPECT_TRUE(has(handed, "7004  0 0 1.5 7004\n")) << handed;

  archive.write("stations.csv",
                "number,id,name,latitude,longitude,elevation,element,unit\n"
                "7001,XX1,PLAIN,52.5,13.4,,SYNTHETIC,\n"
                "7004,USW2,\"O'HARE, IL\",41.98,-87.9,,TMAX,degrees C\n");
  handed = plots.run(archive, "--kmax=12 year 7004");
  EXPECT_TRUE(
      has(handed, "name='station 7004 (USW2, O''HARE, IL), TMAX (degrees C)'; kmax_used=12;"))
      << handed;
  handed = plots.run(archive, "stations");
  EXPECT_TRUE(has(handed, "name='SYNTHETIC; TMAX (degrees C)'")) << handed;
  EXPECT_TRUE(has(handed, "label_column=7")) << handed;
  EXPECT_TRUE(has(handed, "7004 53.6 10 1.55 1.5 1.6 USW2\n")) << handed;
  // The descriptors give way to stations.csv's latitude and longitude.
  handed = plots.run(archive, "map");
  EXPECT_TRUE(has(handed, "xname='longitude'; yname='latitude'")) << handed;
  EXPECT_TRUE(has(handed, "7004 41.98 -87.9 1.5 USW2\n")) << handed;
  plots.run(archive, "--kmax=1 map");
  EXPECT_EQ(plots.said(),
            "dimplot: invalid kmax '1': a whole number of at least 2\n"
            "Try 'dimplot --help'.\n");
}

// The curve names its series: as asked, or found from the results written
// with it, whichever program was the closer to it in time.
TEST(Plots, DimplotFindsTheSeriesOfTheCurve) {
  ScratchFolder archive;
  archive.write("inform2.dat", "7001 52.5 13.4\n7004 53.6 10\n");
  archive.write("higuchi.dat", "1 0.1\n2 0.5\n");
  archive.write("F7001v4.dat", "1990 1.5\n");
  archive.write("F7004v4.dat", "1990 1.5\n1991 1.6\n1992 nan\n");
  archive.write("inf_fr_ye.dat", "7001  52.5 13.4 1.4\n7004  53.6 10 1.5\n");
  const auto at = [&](const std::string& file, int seconds) {
    std::filesystem::last_write_time(
        archive.path() + "/" + file,
        std::filesystem::last_write_time(archive.path() + "/higuchi.dat") +
            std::chrono::seconds(seconds));
  };
  const RecordedPlots plots;
  const struct {
    int per_year, summary;  // seconds from the curve
    std::string arguments, series;
  } cases[] = {
      {-600, 0, "curve", "the yearly means of station 7004 (53.6, 10)"},
      {-1, -600, "curve", "the year 1991 of station 7004 (53.6, 10)"},
      {-1, -2, "curve", "the year 1991 of station 7004 (53.6, 10)"},
      {-600, -600, "curve", "the last series estimated"},
      {-600, -600, "curve 7001", "the yearly means of station 7001 (52.5, 13.4)"},
      {-600, 0, "curve 7001 1990", "the year 1990 of station 7001 (52.5, 13.4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments + " " + std::to_string(c.per_year));
    at("F7001v4.dat", c.per_year - 1);
    at("F7004v4.dat", c.per_year);
    at("inf_fr_ye.dat", c.summary);
    const std::string handed = plots.run(archive, c.arguments);
    EXPECT_TRUE(has(handed, "name='" + c.series + "'")) << handed;
  }
}

// The trend map takes the table of dimsummary --table --trend: the stations
// with a place and a trend, labelled by id, and says so of any other table.
TEST(Plots, DimplotTrendTakesTheSummaryTable) {
  ScratchFolder archive;
  archive.write("summary.csv",
                "station,id,name,latitude,longitude,years,mean,min,max,slope_per_decade,"
                "slope_low,slope_high,p_value,trend_years\n"
                "7001,XX1,\"A, B\",52.5,13.4,20,1.5,1.4,1.6,0.01,0,0.02,0.03,20\n"
                "7002,,C,48.1,11.6,20,1.5,1.4,1.6,-0.01,-0.02,0,0.5,20\n"
                "7003,XX3,D,,,20,1.5,1.4,1.6,0.01,0,0.02,0.03,20\n"
                "7004,XX4,E,50,9,5,1.5,1.4,1.6,nan,nan,nan,nan,5\n");
  archive.write("plain.csv", "station,id,name,latitude,longitude,years,mean,min,max\n");
  const RecordedPlots plots;
  const std::string handed = plots.run(archive, "trend summary.csv");
  EXPECT_EQ(plots.status(), 0) << plots.said();
  EXPECT_TRUE(handed.ends_with("'\n13.4 52.5 0.01 0.03 XX1\n11.6 48.1 -0.01 0.5 7002\n")) << handed;
  plots.run(archive, "trend plain.csv");
  EXPECT_NE(plots.status(), 0);
  EXPECT_EQ(plots.said(),
            "dimplot: trend: plain.csv holds no trend: make it with dimsummary --table=FILE "
            "--trend\n");
}

// The curve's title names its kmax: every interval of the file, those whose
// point is not finite (a constant series has none) too.
TEST(Plots, TheCurvesKmaxCountsEveryInterval) {
  if (!gnuplot_on_path()) GTEST_SKIP() << "gnuplot is not on PATH (apt-get install gnuplot-nox)";
  const struct {
    // The second text is the kmax and the number of finite points: the first case has four
    // intervals, of which two are finite, hence "4 2". A count of the finite points alone would
    // give a kmax of 2 there.
    std::string data;
    std::string kmax_and_points;
  } cases[] = {
      {"1 0.2\n2 inf\n3 0.6\n4 nan\n", "4 2"},
      {"1 inf\n2 inf\n3 inf\n", "3 0"},
      {"1 0.5\n", "1 1"},
      {"", "0 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    ScratchFolder folder;
    folder.write("higuchi.dat", c.data);
    // gnuplot takes its arguments in order, so the script has set both variables when -e prints
    // them. print writes to standard error by default, hence the 2>.
    const std::string command = "cd '" + folder.path() + "' && gnuplot '" + SOURCE_DIR +
                                "/plots/curve.gp' -e 'print kmax, points' 2>said.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string said = folder.files().at("said.txt");
    // Just the end is compared, as warnings about points left out may stand before it in the same
    // stream.
    EXPECT_TRUE(said.ends_with(c.kmax_and_points + "\n")) << said;
  }
}

// dimplot scan keeps higuchi's table in a temporary file of its own, gone
// after the plot, whether it renders or fails.
TEST(Plots, DimplotScanLeavesNoTemporaryFile) {
  if (!gnuplot_on_path()) GTEST_SKIP() << "gnuplot is not on PATH (apt-get install gnuplot-nox)";
  // The second folder serves as TMPDIR, so a temporary file left behind would be the only thing in
  // it.
  ScratchFolder folder, temporary;
  std::string series;
  for (int i = 0; i < 100; ++i) series += std::to_string(i * 37 % 101) + "\n";
  folder.write("series.txt", series);
  const std::string dimplot = std::string(SOURCE_DIR) + "/plots/dimplot";
  const std::string path = std::filesystem::path(HIGUCHI_PATH).parent_path().string();
  // none.txt is never written, which takes the second turn through the failing path.
  for (const std::string file : {"series.txt", "none.txt"}) {
    SCOPED_TRACE(file);
    const std::string line = "cd '" + folder.path() + "' && TMPDIR='" + temporary.path() +
                             "' PATH='" + path + "':\"$PATH\" '" + dimplot + "' scan " + file +
                             " >/dev/null 2>&1";
    // Both sides are truth values: the command must succeed for series.txt and must fail for the
    // other.
    EXPECT_EQ(std::system(line.c_str()) == 0, file == "series.txt");
    EXPECT_TRUE(std::filesystem::is_empty(temporary.path()));
  }
}

// A station number in the suite's own form, descriptors never taken for
// one, a results folder, and a failing gnuplot in one line.
TEST(Plots, DimplotNamesStationsAsTheSuiteDoes) {
  if (!gnuplot_on_path()) GTEST_SKIP() << "gnuplot is not on PATH (apt-get install gnuplot-nox)";
  ScratchFolder folder;
  // 123456 also stands as the second number of the first line, where it is a coordinate. A search
  // for the number anywhere in the list would find station 27612's line first.
  folder.write("inform2.dat", "27612 123456 37.62\n123456 1 2\n");
  std::filesystem::create_directory(folder.path() + "/out");
  folder.write("out/F1.2346e+05v4.dat", "1990 1.5\n1991 1.6\n");
  folder.write("out/higuchi.dat", "1 0.111111\n2 0.533333\n3 0.9\n");
  const std::string dimplot = std::string(SOURCE_DIR) + "/plots/dimplot";
  // The number is typed in full, but file names carry five significant digits: 123456 becomes
  // 1.2346e+05. With -o the per-year file is read from that folder, and the picture is written
  // there too.
  ProgramRun run = fixture::run_in_folder(dimplot, folder, {"-o", "out", "year", "123456"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "dimplot: wrote out/year-1.2346e+05.png\n");
  EXPECT_EQ(run.err, "");
  // A folder with the picture's name stands where gnuplot has to write its file, which makes it
  // fail although the data are good. What it says must be reduced to a single line.
  std::filesystem::create_directory(folder.path() + "/out/curve.png");
  run = fixture::run_in_folder(dimplot, folder, {"-C", ".", "--output=out", "curve"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.err.starts_with("dimplot: curve: ")) << run.err;
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  // Without -o the results are looked for in the current folder. The station is in the list, so
  // the message is about its missing file.
  run = fixture::run_in_folder(dimplot, folder, {"year", "27612"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "dimplot: year: no file F27612v4.dat\n");
}

}  // namespace
}  // namespace stationdim
