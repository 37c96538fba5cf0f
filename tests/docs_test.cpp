// The documentation that ships with the programs: each --help text agrees
// with its man page, and the gnuplot scripts render (where gnuplot is).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixtures.h"

namespace stationdim {
namespace {

using fixture::read_file;
using fixture::ScratchFolder;

// The man page's text without its requests and with plain dashes, lines
// joined by blanks.
std::string man_text(const std::string& program) {
  std::istringstream page(read_file(std::string(SOURCE_DIR) + "/man/" + program + ".1"));
  std::string text, line;
  while (std::getline(page, line)) {
    if (line.empty() || line[0] == '.') continue;
    for (std::size_t at; (at = line.find("\\-")) != std::string::npos;) line.erase(at, 1);
    text += line + " ";
  }
  return text;
}

TEST(Docs, HelpAgreesWithTheManPage) {
  std::vector<fixture::Program> programs = fixture::Programs;
  programs.push_back({"higuchi", HIGUCHI_PATH});
  for (const auto& [name, path] : programs) {
    SCOPED_TRACE(name);
    ScratchFolder folder;
    std::string help = fixture::run_in_folder(path, folder, {"--help"}).out;
    std::string page = man_text(name);
    // The description: the lines between the usage line and "Works in" (or
    // the options).
    std::string description = help.substr(help.find('\n') + 1);
    description = description.substr(
        0, std::min(description.find("\nWorks in"), description.find("\nA series")));
    std::replace(description.begin(), description.end(), '\n', ' ');
    description[0] = static_cast<char>(std::tolower(description[0]));
    EXPECT_NE(page.find(description), std::string::npos) << description;
    if (name != "higuchi") {
      EXPECT_NE(page.find("It works in the current folder, or in DIR with -C."), std::string::npos);
    }
    // Every option the help names, the man page names too.
    std::string source = read_file(std::string(SOURCE_DIR) + "/man/" + name + ".1");
    for (std::size_t at; (at = source.find("\\-")) != std::string::npos;) source.erase(at, 1);
    std::istringstream options(help);
    for (std::string word; options >> word;) {
      if (!word.starts_with("--")) continue;
      word = word.substr(0, word.find_first_of("=,"));
      EXPECT_NE(source.find(word), std::string::npos) << word;
    }
    // Every file the help names, the man page names too.
    std::istringstream words(help);
    std::string word;
    while (words >> word) {
      if (word.find(".dat") == std::string::npos && word.find(".m02") == std::string::npos)
        continue;
      // F<station>v4.m02 stands in the man page as F, station and v4.m02.
      std::string named = word.substr(word.find('>') == std::string::npos ? 0 : word.find('>') + 1);
      named = named.substr(0, named.find_first_of(",)"));
      EXPECT_NE(read_file(std::string(SOURCE_DIR) + "/man/" + name + ".1").find(named),
                std::string::npos)
          << named;
    }
  }
}

TEST(Plots, GnuplotScriptsRender) {
  if (std::system("command -v gnuplot >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "gnuplot is not on PATH";
  ScratchFolder folder;
  folder.write("higuchi.dat", "1 0.111111\n2 0.533333\n3 0.9\n");
  folder.write("F7001v4.dat", "1990 1.5\n1991 nan\n1992 1.7\n");
  folder.write("scan.dat", "2 1.8\n3 1.75\n4 1.74\n");
  for (const std::string script : {"curve", "per_year", "scan"}) {
    SCOPED_TRACE(script);
    std::string input = script == "curve"      ? "higuchi.dat"
                        : script == "per_year" ? "F7001v4.dat"
                                               : "scan.dat";
    std::string command = "cd '" + folder.path() + "' && gnuplot -e \"input='" + input +
                          "'; output='" + script + ".png'\" '" + SOURCE_DIR + "/plots/" + script +
                          ".gp' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::string png = folder.files().at(script + ".png");
    EXPECT_GT(png.size(), 1000u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
  }
}

}  // namespace
}  // namespace stationdim
