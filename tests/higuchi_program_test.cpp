// higuchi end to end: the dimension of any series against the method taken
// literally, its fit against a least-squares fit computed here, the scan and
// the curve, the same bits as peryeardim, and its errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "stationdim/natural_log.h"
#include "stationdim/number_text.h"
#include "stationdim/program/curve_file.h"
#include "support/fixtures.h"

namespace stationdim {
namespace {

using fixture::ProgramRun;
using fixture::ScratchFolder;

// The executable under test. The tests run it as a user would and judge it by its exit status, its
// two output streams and the files in a scratch folder.
const std::string Program = HIGUCHI_PATH;

// Seventeen significant digits bring every finite double back unchanged, which the exact
// comparisons need. A newline follows each seventh number and a space the others, so a series runs
// over several lines: 100 samples make 14 full lines and a last one of two numbers, ended by a
// space.
std::string series_text(const std::vector<double>& series) {
  std::string text;
  for (std::size_t i = 0; i < series.size(); ++i) {
    text += format_number(series[i], 17) + (i % 7 == 6 ? "\n" : " ");
  }
  return text;
}

// A random walk whose steps are scaled by 1, 2 and 3 in turn. The seed fixes the series for one
// standard library, but the standard leaves the algorithm of normal_distribution open, so tests
// must compute what they expect from the series itself and not from stored numbers.
std::vector<double> random_series(std::size_t n, unsigned seed) {
  std::mt19937_64 random(seed);
  std::normal_distribution<double> step(0.0, 1.0);
  std::vector<double> series;
  double level = 0.0;
  for (std::size_t i = 0; i < n; ++i)
    series.push_back(level += step(random) * static_cast<double>(i % 3 + 1));
  return series;
}

// kmax as the estimator settles it.
int settled(int kmax, std::size_t n) {
  // A kmax above half the samples becomes n/2 - 1, cut toward zero: 6 samples with kmax 30 give 2,
  // and 59 give 28 from 28.5. At exactly half, as with 60 samples and kmax 30, it stays.
  return 2L * kmax > static_cast<long>(n) ? static_cast<int>(static_cast<double>(n) * 0.5 - 1.0)
                                          : kmax;
}

// Splits program output into rows of numbers, leaving out empty lines and those that begin with
// '#'. A word that is no number becomes NaN, which equals nothing, so it fails a later comparison
// instead of vanishing and shifting the columns.
std::vector<std::vector<double>> rows_of(const std::string& text) {
  std::vector<std::vector<double>> rows;
  std::istringstream lines(text);
  std::string line, word;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    rows.emplace_back();
    while (words >> word) rows.back().push_back(parse_number(word).value_or(NAN));
  }
  return rows;
}

TEST(HiguchiProgram, GivesTheDimensionOfTheMethodTakenLiterally) {
  // Pairs of sample count and requested kmax. Just the first has too few samples, so kmax falls
  // from 30 to 2 there and stays as asked in the others. The cases with 60 and 300 also reach
  // intervals beyond 32.
  const std::pair<std::size_t, int> cases[] = {{6, 30},    {100, 30},  {365, 30},  {1000, 2},
                                               {1000, 10}, {1000, 60}, {5000, 300}};
  for (const auto& [n, kmax] : cases) {
    SCOPED_TRACE(n);
    ScratchFolder folder;
    const std::vector<double> series = random_series(n, static_cast<unsigned>(n + kmax));
    folder.write("series.txt", series_text(series));
    std::vector<double> curve;
    // The reference gets the kmax already settled, so that it measures the same intervals as the
    // program, which is given the unsettled one.
    const double expected = fixture::reference_dimension(series, settled(kmax, n), curve);

    ProgramRun run =
        fixture::run_in_folder(Program, folder, {"--kmax=" + std::to_string(kmax), "series.txt"});

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, format_number(expected) + "\n");
    // Lowering kmax is a warning and not a failure: the status stays 0, the dimension still goes
    // to standard output, and the message goes to standard error alone.
    EXPECT_EQ(run.err, settled(kmax, n) < kmax
                           ? "higuchi: series.txt: warning: " + std::string(KmaxMessage) + "\n"
                           : "");
  }
}

// The kmax of a fit is the one used, which a short series lowers.
TEST(HiguchiProgram, FitOfAShortSeriesReportsTheKmaxUsed) {
  ScratchFolder folder;
  folder.write("series.txt", series_text(random_series(20, 3)));
  ProgramRun run = fixture::run_in_folder(Program, folder, {"--fit", "series.txt"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::vector<double>> rows = rows_of(run.out);
  // The counts are asserted before any indexing, since reading rows[0] of an empty result would be
  // undefined behaviour.
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 6u);
  // Columns 4 and 5 are kmax and n. Twice the default 30 exceeds 20 samples, so kmax is 20/2 - 1 =
  // 9.
  EXPECT_EQ(rows[0][4], 9.0);
  EXPECT_EQ(rows[0][5], 20.0);
}

TEST(HiguchiProgram, FitAgreesWithALeastSquaresFitComputedHere) {
  ScratchFolder folder;
  const std::vector<double> series = random_series(2000, 7);
  folder.write("series.txt", series_text(series));
  ProgramRun run = fixture::run_in_folder(Program, folder, {"--fit", "series.txt"});
  ASSERT_EQ(run.status, 0);
  // The heading fixes the order of the columns, and the expected values further down must be
  // listed in that same order.
  EXPECT_TRUE(run.out.starts_with("# dimension stderr r2 intercept kmax n\n"));
  const std::vector<std::vector<double>> rows = rows_of(run.out);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows[0].size(), 6u);

  // The fit in long double, by the textbook formulas about the means.
  std::vector<double> curve;
  // Only the curve is wanted here, not the returned dimension. It holds 1/L(k) at index k - 1, so
  // the slope of its logarithm against ln k is the dimension itself, with no change of sign. With
  // 2000 samples kmax stays at 30.
  fixture::reference_dimension(series, 30, curve);
  long double mean_a = 0, mean_b = 0;
  for (int k = 1; k <= 30; ++k) {
    mean_a += std::log(static_cast<long double>(k)) / 30;
    mean_b += std::log(static_cast<long double>(curve[static_cast<std::size_t>(k - 1)])) / 30;
  }
  // Sums of squares and products about the means: a is ln k and b is ln(1/L(k)), each less its
  // mean.
  long double saa = 0, sab = 0, sbb = 0;
  for (int k = 1; k <= 30; ++k) {
    const long double a = std::log(static_cast<long double>(k)) - mean_a;
    const long double b =
        std::log(static_cast<long double>(curve[static_cast<std::size_t>(k - 1)])) - mean_b;
    saa += a * a;
    sab += a * b;
    sbb += b * b;
  }
  const long double slope = sab / saa;
  // The sum of squared residuals without a second pass over the points: for the least-squares
  // slope it equals sbb - sab * sab / saa.
  const long double residual = sbb - slope * sab;
  // The standard error divides the residual by 28, the 30 points less the two fitted parameters,
  // and then by saa. The intercept follows because a least-squares line passes through the point
  // of the means.
  const double expected[] = {static_cast<double>(slope),
                             static_cast<double>(std::sqrt(residual / 28 / saa)),
                             static_cast<double>(1 - residual / sbb),
                             static_cast<double>(mean_b - slope * mean_a),
                             30,
                             2000};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    // The tolerance is relative, because the program prints six significant digits and rounding
    // alone can shift a value by 5e-6 of its size. The fabs keeps the tolerance positive for a
    // negative intercept.
    EXPECT_NEAR(rows[0][i], expected[i], std::fabs(expected[i]) * 2e-5);
  }
}

TEST(HiguchiProgram, ScanAndCurveAreThoseOfEachKmax) {
  ScratchFolder folder;
  const std::vector<double> series = random_series(300, 3);
  folder.write("series.txt", series_text(series));
  ProgramRun scan = fixture::run_in_folder(Program, folder, {"--scan", "--kmax=40", "series.txt"});
  ProgramRun curve = fixture::run_in_folder(Program, folder, {"--curve", "series.txt"});
  std::string expected_scan;
  // The scan prints one line for each kmax from 2 up to the one asked for. Twice 40 is well below
  // 300, so no kmax is lowered on the way and each line must equal a separate estimate with that
  // kmax.
  for (int kmax = 2; kmax <= 40; ++kmax) {
    expected_scan +=
        std::to_string(kmax) + " " + fixture::expected_for(series, kmax).dimension + "\n";
  }
  EXPECT_EQ(scan.out, expected_scan);
  std::vector<double> y;
  fixture::reference_dimension(series, 30, y);
  std::string expected_curve;
  // The columns are k, L(k), ln k and ln(1/L(k)). The reference holds 1/L(k), so the second column
  // inverts it. The logarithms come from natural_log and not std::log, as the text is compared
  // character by character.
  for (int k = 1; k <= 30; ++k) {
    const double inverse = y[static_cast<std::size_t>(k - 1)];
    expected_curve += std::to_string(k) + " " + format_number(1.0 / inverse) + " " +
                      format_number(natural_log(k)) + " " + format_number(natural_log(inverse)) +
                      "\n";
  }
  EXPECT_EQ(curve.out, expected_curve);
}

TEST(HiguchiProgram, SameBitsAsPeryeardimOnTheSameYear) {
  ScratchFolder folder;
  std::vector<double> values = random_series(365, 11);
  // Rounding to tenths gives the double nearest to a number with one decimal, so the short decimal
  // and the 17-digit text of a value both read back as the same double. Without it the two input
  // files could hold different series.
  for (double& v : values) v = std::round(v * 10) / 10;
  folder.write("inform2.dat", "27612 55.75 37.62\n");
  folder.write("F27612v4.m02", fixture::station_records({{1990, values}}));
  folder.write("year.txt", series_text(values));
  // peryeardim gets no arguments and finds its input by the file names in the folder. It must run
  // before the lines that read higuchi.dat and F27612v4.dat, which it writes.
  ASSERT_EQ(fixture::run_in_folder(PERYEARDIM_PATH, folder).status, 0);
  const std::string per_year_curve = folder.files().at("higuchi.dat");
  ProgramRun alone = fixture::run_in_folder(Program, folder, {"year.txt"});
  // The same values are read a second time, straight from the station records, where the value is
  // the eighth field of a line.
  ProgramRun by_field = fixture::run_in_folder(Program, folder, {"--field=8", "F27612v4.m02"});
  // The yearly file puts the year before the dimension. alone.out already ends in a newline, so
  // the whole file is compared, and a second line in it would fail.
  EXPECT_EQ(folder.files().at("F27612v4.dat"), "1990 " + alone.out);
  EXPECT_EQ(by_field.out, alone.out);
  ProgramRun curve = fixture::run_in_folder(Program, folder, {"--curve", "year.txt"});
  // higuchi.dat holds 1/L(k); the curve shows ln(1/L(k)) of the same doubles.
  const std::vector<std::vector<double>> written = rows_of(per_year_curve);
  const std::vector<std::vector<double>> shown_curve = rows_of(curve.out);
  ASSERT_EQ(written.size(), 30u);
  ASSERT_EQ(shown_curve.size(), 30u);
  for (std::size_t i = 0; i < written.size(); ++i) {
    // Both numbers are printed with six significant digits. Rounding 1/L(k) moves its logarithm by
    // at most about 5e-6, and a printed logarithm of size below 10 is off by at most 5e-6 more,
    // which together make the 1e-5 allowed.
    EXPECT_NEAR(shown_curve[i][3], std::log(written[i][1]), 1e-5);
  }
}

TEST(HiguchiProgram, SeveralInputsNameTheirFiles) {
  ScratchFolder folder;
  const std::vector<double> a = random_series(100, 1), b = random_series(200, 2);
  folder.write("a.txt", series_text(a));
  folder.write("b.txt", series_text(b));
  ProgramRun run = fixture::run_in_folder(Program, folder, {"a.txt", "b.txt"});
  // With more than one input, each dimension is followed by two spaces and the file name, in the
  // order of the arguments. With a single input the number stands alone, as the other tests
  // expect.
  EXPECT_EQ(run.out, fixture::expected_for(a).dimension + "  a.txt\n" +
                         fixture::expected_for(b).dimension + "  b.txt\n");
  ProgramRun scan =
      fixture::run_in_folder(Program, folder, {"--scan", "--kmax=3", "a.txt", "b.txt"});
  // In a scan the name comes first, as a '#' line, and two blank lines part one file's block from
  // the next, with none after the last. A kmax of 3 leaves the two lines for 2 and 3.
  EXPECT_EQ(scan.out, "# a.txt\n2 " + fixture::expected_for(a, 2).dimension + "\n3 " +
                          fixture::expected_for(a, 3).dimension + "\n\n\n# b.txt\n2 " +
                          fixture::expected_for(b, 2).dimension + "\n3 " +
                          fixture::expected_for(b, 3).dimension + "\n");
}

TEST(HiguchiProgram, ReadsStandardInputWithoutFilesOrForADash) {
  ScratchFolder folder;
  const std::vector<double> a = random_series(100, 1), b = random_series(200, 2);
  folder.write("a.txt", series_text(a));
  folder.write("b.txt", series_text(b));
  // No argument and a lone dash must act alike: both read standard input, and neither prints a
  // name after the dimension.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"-"}}) {
    fixture::RunOptions options;
    options.arguments = arguments;
    options.stdin_path = folder.path() + "/a.txt";
    EXPECT_EQ(fixture::run_in_folder(Program, folder, options).out,
              fixture::expected_for(a).dimension + "\n");
  }
  fixture::RunOptions options;
  // Beside another input the dash is named too, as "standard input", and it is read in its place
  // among the arguments.
  options.arguments = {"b.txt", "-"};
  options.stdin_path = folder.path() + "/a.txt";
  EXPECT_EQ(fixture::run_in_folder(Program, folder, options).out,
            fixture::expected_for(b).dimension + "  b.txt\n" + fixture::expected_for(a).dimension +
                "  standard input\n");
}

TEST(HiguchiProgram, ErrorsNameTheirFileAndLine) {
  // Status 1 goes with input that cannot be read and 2 with a wrong command line, while an
  // undefined dimension alone prints nan with a warning and status 0. A failing file does not take
  // back earlier results: the nan of in.txt is still printed when missing.txt cannot be opened.
  // With --field a blank line counts as a line of 0 fields and is an error.
  const struct {
    std::string text;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  } cases[] = {
      {"1 2 x 4\n", {"in.txt"}, 1, "", "higuchi: in.txt:1: malformed number 'x'\n"},
      {"1 2\n3 nan\n",
       {"in.txt"},
       1,
       "",
       "higuchi: in.txt:2: non-finite number 'nan' in a series\n"},
      {"1 2\n3 1e999\n",
       {"in.txt"},
       1,
       "",
       "higuchi: in.txt:2: non-finite number 'inf' in a series\n"},
      {"a 1\nb 2\nc\n",
       {"--field=2", "in.txt"},
       1,
       "",
       "higuchi: in.txt:3: line has 1 field, field 2 wanted\n"},
      {"a 1\n\nb 2\n",
       {"--field=2", "in.txt"},
       1,
       "",
       "higuchi: in.txt:2: line has 0 fields, field 2 wanted\n"},
      {"a 1\nb x\n", {"--field=2", "in.txt"}, 1, "", "higuchi: in.txt:2: malformed number 'x'\n"},
      {"1 1 1 1 1 1 1 1\n",
       {"in.txt", "missing.txt"},
       1,
       "nan  in.txt\n",
       "higuchi: in.txt: warning: the number Kmax is too big. Let it be N/2-1\n"
       "higuchi: in.txt: warning: dimension undefined: constant series (zero curve length at "
       "interval 1)\n"
       "higuchi: cannot open missing.txt: No such file or directory\n"},
      {"",
       {"in.txt"},
       0,
       "nan\n",
       "higuchi: in.txt: warning: the number Kmax is too big. Let it be N/2-1\n"
       "higuchi: in.txt: warning: dimension undefined: too few samples (0, at least 6 needed)\n"},
      {"1 2 3\n",
       {"--kmax=1", "in.txt"},
       2,
       "",
       "higuchi: invalid value '1' for --kmax: an integer from 2 to 10000 is wanted\n"
       "Try 'higuchi --help'.\n"},
      {"1 2 3\n",
       {"--field=0"},
       2,
       "",
       "higuchi: invalid value '0' for --field: an integer from 1 to 1000000 is wanted\n"
       "Try 'higuchi --help'.\n"},
      {"1 2 3\n", {"-C", "x"}, 2, "", "higuchi: unrecognized option '-C'\nTry 'higuchi --help'.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.err);
    // A fresh folder for each case, so that missing.txt is truly absent and no file of an earlier
    // case is left.
    ScratchFolder folder;
    folder.write("in.txt", c.text);
    ProgramRun run = fixture::run_in_folder(Program, folder, c.arguments);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
}

// CSV files and missing values: each case's series is that of the plain
// numbers it should read, with the same output; or the error it should give.
TEST(Higuchi, DelimitedFilesHeadersAndMissingValues) {
  // One file with many traps: CRLF line ends, an empty tmax cell on the second day, a quoted
  // number, a number padded with spaces, and a -999 in tmin that is an ordinary value unless
  // --missing names it.
  const std::string csv =
      "date,tmax,tmin\r\n2000-01-01,1.5,-2\r\n2000-01-02,,-3\r\n2000-01-03,\"2.5\",-1\r\n"
      "2000-01-04, 4 ,-999\r\n2000-01-05,3,1\r\n2000-01-06,7,2\r\n2000-01-07,1,2\r\n";
  // A case sets either the series it should read or the error it should give. The values of
  // --missing may be listed with commas and the option repeated, and --drop-missing also leaves
  // out a nan, but an inf stays an error.
  const struct {
    std::string text;
    std::vector<std::string> arguments;
    std::string series;  // the plain numbers read, when the case reads
    std::string err;     // otherwise
  } cases[] = {
      {csv, {"--delimiter=,", "--header", "--field=tmax", "--drop-missing"}, "1.5 2.5 4 3 7 1", ""},
      {csv, {"--delimiter=,", "--header", "--field", "2", "--drop-missing"}, "1.5 2.5 4 3 7 1", ""},
      {csv,
       {"--delimiter=,", "--header", "--field=tmin", "--missing=-999", "--drop-missing"},
       "-2 -3 -1 1 2 2",
       ""},
      {csv, {"--delimiter=,", "--header", "--field=tmin"}, "-2 -3 -1 -999 1 2 2", ""},
      {"1;2;;4\n5;nan;7;8\n9;10;11;12\n",
       {"--delimiter=;", "--drop-missing"},
       "1 2 4 5 7 8 9 10 11 12",
       ""},
      {"a b\n1 -99\n2 3\n4 5\n6 7\n8 9\n10 11\n12 13\n",
       {"--header", "--field=b", "--missing=-99", "--drop-missing"},
       "3 5 7 9 11 13",
       ""},
      {"1 -99 3 4\n5 6 7 8\n",
       {"--missing=-99,-98", "--missing=0", "--drop-missing"},
       "1 3 4 5 6 7 8",
       ""},
      {csv,
       {"--delimiter=,", "--header", "--field=tmax"},
       "",
       "higuchi: in.txt:3: field 2: missing value (an empty cell): --drop-missing leaves it out\n"},
      {"1 -99 3\n",
       {"--missing=-99"},
       "",
       "higuchi: in.txt:1: field 2: missing value '-99': --drop-missing leaves it out\n"},
      {csv,
       {"--delimiter=,", "--header", "--field=tavg"},
       "",
       "higuchi: in.txt:1: no column named 'tavg' in the header\n"},
      {"x,1\ny,two\n",
       {"--delimiter=,", "--field=2"},
       "",
       "higuchi: in.txt:2: field 2: malformed number 'two'\n"},
      {"1,\"2\n", {"--delimiter=,"}, "", "higuchi: in.txt:1: a quoted cell does not end\n"},
      {"1,inf\n",
       {"--delimiter=,", "--drop-missing"},
       "",
       "higuchi: in.txt:1: field 2: non-finite number 'inf' in a series\n"},
      {"1,2\n\n3,4\n",
       {"--delimiter=,", "--field=2"},
       "",
       "higuchi: in.txt:2: line has 0 fields, field 2 wanted\n"},
      {"1 2\n",
       {"--field=tmax"},
       "",
       "higuchi: invalid value 'tmax' for --field: a column name needs --header\n"
       "Try 'higuchi --help'.\n"},
      {"1 2\n",
       {"--delimiter=ab"},
       "",
       "higuchi: invalid value 'ab' for --delimiter: one character is wanted\n"
       "Try 'higuchi --help'.\n"},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& argument : c.arguments) trace += argument + " ";
    SCOPED_TRACE(trace);
    ScratchFolder folder;
    folder.write("in.txt", c.text);
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("in.txt");
    ProgramRun run = fixture::run_in_folder(Program, folder, arguments);
    if (!c.err.empty()) {
      // Errors of the command line end by pointing to --help and exit with 2; errors in the data
      // do not, and exit with 1.
      EXPECT_EQ(run.status, c.err.find("Try") != std::string::npos ? 2 : 1);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(run.err, c.err);
      continue;
    }
    folder.write("plain.txt", c.series);
    // The comparison uses --fit because its row also shows kmax and n, so a value wrongly dropped
    // or kept shows even where the dimension would hardly move.
    ProgramRun plain = fixture::run_in_folder(Program, folder, {"--fit", "plain.txt"});
    arguments.insert(arguments.begin(), "--fit");
    run = fixture::run_in_folder(Program, folder, arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, plain.out);
    // Each series here has 6 to 10 numbers, too few for kmax 30, so both runs warn and name their
    // own file. The name is replaced before comparing. The loop ends because "in.txt" does not
    // contain "plain.txt", whose length is the 9.
    auto renamed = plain.err;
    for (std::size_t at; (at = renamed.find("plain.txt")) != std::string::npos;) {
      renamed.replace(at, 9, "in.txt");
    }
    EXPECT_EQ(run.err, renamed);
  }
}

// A run of the program on the code of one instruction set, as
// STATIONDIM_INSTRUCTION_SET chooses it.
ProgramRun run_on_instruction_set(const char* set, const ScratchFolder& folder,
                                  const std::vector<std::string>& arguments) {
  // The program inherits the environment of the test process, so the variable is set just around
  // the run and removed after it. Otherwise later tests would run on the set chosen here.
  setenv("STATIONDIM_INSTRUCTION_SET", set, 1);
  ProgramRun run = fixture::run_in_folder(Program, folder, arguments);
  unsetenv("STATIONDIM_INSTRUCTION_SET");
  return run;
}

// With --gaps every missing value keeps its place: the dimension is the
// estimate over the valid pairs, the same in every instruction set.
TEST(Higuchi, GapsKeepMissingValuesInTheirPlaces) {
  // In the series for the reference a NaN marks a gap and keeps the index of the samples after it.
  // Leaving the sample out would change the distance between its neighbours.
  constexpr double Gap = std::numeric_limits<double>::quiet_NaN();
  std::string text;
  std::vector<double> series;
  for (int i = 0; i < 400; ++i) {
    // A fixed scatter of whole numbers from -500 to 508. As 1009 is prime and does not divide
    // 7919, no value repeats within 400 samples.
    const double value = (i * 7919) % 1009 - 500;
    // Single gaps at every seventh sample, and a run of 29 from 101 to 129. Samples 100 and 130
    // are both present, so at interval 30 a pair still spans the run.
    const bool missing = i % 7 == 3 || (i > 100 && i < 130);
    // Gaps are written in two ways, nan at even places and -9999 at odd ones, and both must count
    // as missing although --missing names only the second.
    text += missing ? (i % 2 == 0 ? "nan\n" : "-9999\n")
                    : std::to_string(static_cast<int>(value)) + "\n";
    series.push_back(missing ? Gap : value);
  }
  ScratchFolder folder;
  folder.write("in.txt", text);
  const std::string expected = fixture::expected_for(series).dimension + "\n";
  for (const char* set : {"portable", "sse2", "avx2"}) {
    SCOPED_TRACE(set);
    const ProgramRun run =
        run_on_instruction_set(set, folder, {"--gaps", "--missing=-9999", "in.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");
  }
  // An empty cell of a CSV is a gap too; the curve of an interval without a
  // valid pair is nan, and the dimension with it.
  std::string cells = "day,t\n";
  // Only days 0, 3, 6, 9 and 12 have a value, so 10 of 15 are missing and no two valid samples are
  // neighbours. Interval 1 therefore has no pair, and kmax is lowered to 6 besides.
  for (int day = 0; day < 15; ++day) {
    cells += std::to_string(day) + "," + (day % 3 == 0 ? std::to_string(day) : "") + "\n";
  }
  folder.write("in.csv", cells);
  const ProgramRun csv = fixture::run_in_folder(
      Program, folder, {"--gaps", "--header", "--delimiter=,", "--field=t", "in.csv"});
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out, "nan\n");
  EXPECT_EQ(csv.err,
            "higuchi: in.csv: warning: the number Kmax is too big. Let it be N/2-1\n"
            "higuchi: in.csv: warning: dimension undefined: no pair of valid samples at interval 1 "
            "(10 of 15 missing)\n");
}

// Every instruction set gives the same output, the portable code included,
// as STATIONDIM_INSTRUCTION_SET chooses it for a run.
TEST(Higuchi, EveryInstructionSetGivesTheSameResults) {
  ScratchFolder folder;
  std::string series;
  for (int i = 0; i < 5000; ++i) series += std::to_string((i * 7919) % 1009 - 500) + "\n";
  folder.write("in.txt", series);
  // The run without the variable is the yardstick: the program chooses its own set. A kmax of 40
  // goes past interval 32, so the general path is compared as well.
  const ProgramRun widest =
      fixture::run_in_folder(Program, folder, {"--fit", "--kmax=40", "in.txt"});
  ASSERT_EQ(widest.status, 0);
  for (const char* set : {"portable", "sse2", "avx2"}) {
    SCOPED_TRACE(set);
    const ProgramRun run = run_on_instruction_set(set, folder, {"--fit", "--kmax=40", "in.txt"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, widest.out);
  }
}

}  // namespace
}  // namespace stationdim
