/*
 * Holds the option descriptions of five programs and turns them into two texts: the usage text and
 * the OPTIONS section of a manual page. Each row joins a setting with a synopsis, a help text and
 * a piece of roff source; an array per program puts its rows in printing order, and Manuals ties
 * that array to a description and a help column. Callers get an entry from program_manuals or
 * program_manual and pass it to help_text or manual_options. An empty synopsis keeps a row out of
 * the usage text, an empty manual part keeps it out of the page.
 */
#include "stationdim/program/manual.h"

#include <cassert>

namespace stationdim {
namespace {

// The rows, each program's from its first; a row two programs share is one.

constexpr OptionRow HiguchiKmaxRow{Setting::Kmax, "--kmax=K",
                                   "use the intervals 1 to K (2 to 10000; default 30)",
                                   ".BI \\-\\-kmax= K\n"
                                   "Use the intervals 1 to\n"
                                   ".I K\n"
                                   "(an integer from 2 to 10000; default 30).\n"};

// The .IR macro sets its arguments in italic and roman by turns and joins them without a space, so
// F and -th come out as one word. The same macro family sets a comma or full stop right behind an
// option name.
constexpr OptionRow HiguchiFieldRow{
    Setting::Field, "--field=F",
    "take the F-th field of every line as the series (with\n"
    "--header, F may name the column)",
    ".BI \\-\\-field= F\n"
    "Take the\n"
    ".IR F -th\n"
    "white-space separated field of every line as the series, instead of every\n"
    "number; the other fields may be anything. A line with fewer fields, an\n"
    "empty line included, is an error naming its line.\n"
    "With\n"
    ".BR \\-\\-header ,\n"
    ".I F\n"
    "may also be the name of a column.\n"};

// The doubled quotes stand in a text line, where roff prints them as they are. In a macro line
// such as .BI they would be read as quoting an argument, so this sentence must not move into one.
constexpr OptionRow HiguchiDelimiterRow{
    Setting::Delimiter, "--delimiter=C",
    "split lines at the character C (a CSV file: --delimiter=,)",
    ".BI \\-\\-delimiter= C\n"
    "Split every line at the character\n"
    ".I C\n"
    "(\\-\\-delimiter=, for a CSV file) instead of at white space. Blanks around a\n"
    "cell are dropped, a cell in double quotes is its text (\"\" for a quote), and an\n"
    "empty cell is a missing value.\n"};

// The --field text relies on this option: only with a header line may F be a column name. A change
// to one text needs a look at the other.
constexpr OptionRow HiguchiHeaderRow{Setting::Header, "--header",
                                     "the first line names the columns and is not data",
                                     ".B \\-\\-header\n"
                                     "The first line names the columns and is not data.\n"};

// Without --drop-missing or --gaps a missing value is an error for this program, while the archive
// programs count it as 0 by default. That is why they have rows of their own for the same setting.
constexpr OptionRow HiguchiMissingRow{
    Setting::Missing, "--missing=LIST", "the values in LIST (numbers, comma-separated) are missing",
    ".BI \\-\\-missing= LIST\n"
    "The values in\n"
    ".I LIST\n"
    "(numbers, separated by commas; the option may be given more than once) are\n"
    "missing, as are NaN and empty cells. A missing value is an error naming its\n"
    "file, line and field, unless\n"
    ".B \\-\\-drop\\-missing\n"
    "is given.\n"};

// Dropping closes the series up: 1, 2, missing, 4 becomes 1, 2, 4, with N = 3 and with 2 and 4 as
// neighbours. The --gaps row describes the other choice.
constexpr OptionRow HiguchiDropMissingRow{
    Setting::Drop, "--drop-missing",
    "leave missing values (those of LIST, NaN, empty cells) out;\n"
    "without it a missing value is an error",
    ".B \\-\\-drop\\-missing\n"
    "Leave the missing values out of the series.\n"};

// With gaps, 1, 2, missing, 4 keeps N = 4, and at interval 1 only the pair 1, 2 counts, since the
// two other pairs touch the gap. The closing .BR line takes the full stop as an argument of its
// own, because a line that began with it would be read as a request.
constexpr OptionRow HiguchiGapsRow{
    Setting::Gaps, "--gaps",
    "keep each missing value in its place, as a gap that the\n"
    "estimate leaves out of its pairs",
    ".B \\-\\-gaps\n"
    "Keep every missing value (of LIST, NaN, an empty cell) in its place in the\n"
    "series, as a gap: N counts it, and L(k) sums, for each offset, only the\n"
    "increments whose two values are valid, divided by the number of them.\n"
    "Without a missing value the estimate is the same as without the option.\n"
    "An interval with no pair of valid values leaves the dimension nan, with a\n"
    "warning. Not with\n"
    ".BR \\-\\-drop\\-missing .\n"};

// In Higuchi's method the dimension is the slope of ln(1/L(k)) over ln k, hence these columns:
// where L(k) halves as k doubles, the slope is 1. The quotes in the .IR line make the whole column
// list one argument, which keeps its spaces and its italics.
constexpr OptionRow CurveRow{Setting::Curve, "--curve",
                             "print k, L(k), ln k and ln(1/L(k)) for every interval",
                             ".B \\-\\-curve\n"
                             "For each k, print the line\n"
                             ".IR \"k L(k) ln(k) ln(1/L(k))\" .\n"};

// \(ha is roff's name for a plain caret; a bare ^ may be set as a circumflex accent in typeset
// output. The help text goes to a terminal as it is and can use ^ directly.
constexpr OptionRow FitRow{
    Setting::Fit, "--fit",
    "print the dimension, the standard error of the slope, R^2,\n"
    "the intercept, the kmax used and the number of samples",
    ".B \\-\\-fit\n"
    "Print, after a header line, the dimension, the standard error of the fitted\n"
    "slope, the coefficient of determination R\\(ha2, the intercept, the kmax used\n"
    "and N.\n"};

// K is the value of --kmax here, so this row only reads right in a list that also has a --kmax
// row.
constexpr OptionRow ScanRow{Setting::Scan, "--scan",
                            "print the dimension for every kmax from 2 to K",
                            ".B \\-\\-scan\n"
                            "Print the dimension for every kmax from 2 to K, one line\n"
                            ".I \"kmax dimension\"\n"
                            "each, so that its plateau can be seen; plot it with\n"
                            ".IR scan.gp .\n"};

// The manual part names --help and --version in one heading, so the version row that follows needs
// none. This program has no one-letter options, so its synopses start without the four spaces that
// HelpRow has.
constexpr OptionRow HiguchiHelpRow{Setting::Help, "--help", "show this text",
                                   ".BR \\-\\-help \", \" \\-\\-version\n"
                                   "Show the usage or the version and exit.\n"};

// Shown in the usage text only: the empty manual part makes manual_options pass over it, as the
// --help row already covers it on the page.
constexpr OptionRow HiguchiVersionRow{Setting::Version, "--version", "show the version", ""};

// Differs from higuchi's row in the last sentence, on short series: with K = 30, a run of N = 50
// samples is below 60 and so uses 50/2-1 = 24 intervals. The range and default stand in both rows
// and must be changed together.
constexpr OptionRow ArchiveKmaxRow{
    Setting::Kmax, "--kmax=K", "use the intervals 1 to K (2 to 10000; default 30)",
    ".BI \\-\\-kmax= K\n"
    "Use the intervals 1 to\n"
    ".I K\n"
    "(an integer from 2 to 10000; default 30). A series of N < 2K samples\n"
    "still uses N/2\\-1 of them, with the same console message.\n"};

// The last sentence is two adjacent literals, which the compiler joins into one long roff line.
// That does no harm, since roff refills text lines to the page width.
constexpr OptionRow ArchiveFieldRow{
    Setting::Field, "--field=P", "analyse the P-th number of a record (1 to 14; default 8)",
    ".BI \\-\\-field= P\n"
    "Analyse the\n"
    ".IR P -th\n"
    "number of every record (1 to 14; default 8), for records that hold several\n"
    "variables. The value rule (beyond \\(+-1000, or the limit of \\-\\-limit, counts as 0) "
    "applies as always.\n"};

// Because the comparison is between doubles, -9999 in the list also matches a record that spells
// it -9999.0. What then happens to a missing value is told by the --drop-missing and --gaps rows.
constexpr OptionRow ArchiveMissingRow{
    Setting::Missing, "--missing=LIST",
    "the values in LIST (numbers, comma-separated) are missing,\n"
    "as are values beyond the limit",
    ".BI \\-\\-missing= LIST\n"
    "The values in\n"
    ".I LIST\n"
    "(numbers in the suite's number form, separated by commas; the option may be\n"
    "given more than once, and the lists add up) are missing, as are the values\n"
    "beyond the limit. A value equal to one of them, compared as a double after\n"
    "reading, is missing.\n"};

// Same setting, synopsis and help as peryeardim's row; only the outcome of a run without valid
// values differs. Here the year drops out of the series of yearly means, there it gets a nan line.
// Shared wording has to be changed in both.
constexpr OptionRow YearavgdimDropMissingRow{
    Setting::Drop, "--drop-missing", "leave missing values out of their year (default: count as 0)",
    ".B \\-\\-drop\\-missing\n"
    "Leave the missing values out of their year run: the run's series is its\n"
    "valid values, in order. By default a missing value counts as 0 and stays in\n"
    "its run. A run left with no valid value gets no estimate: it is left out of the series of "
    "yearly means, and a station left with no yearly mean at all gets nan,\n"
    "with a warning naming the station file and the year, and the estimator is\n"
    "not called for it.\n"};

// Shared by yearavgdim and peryeardim, so it speaks of the year run alone. What a refused run
// means for the yearly means is left to YearavgdimGapsRow, which peryeardim does not list.
constexpr OptionRow RunGapsRow{
    Setting::Gaps, "--gaps",
    "keep missing values in place, as gaps the estimate\n"
    "leaves out of its pairs (best on real data)",
    ".B \\-\\-gaps\n"
    "Keep every missing value (of \\-\\-missing, beyond the limit) in its place in its\n"
    "year run, as a gap: the run's N counts it, and L(k) sums, for each offset, only\n"
    "the increments whose two values are valid, divided by the number of them. Gaps\n"
    "bias the dimension far less this way than counted as 0 (the default) or left\n"
    "out; use it with the missing code of the archive (dimimport writes\n"
    "\\-9999). A run with no valid value gets no estimate, as with\n"
    ".BR \\-\\-drop\\-missing ,\n"
    "which cannot be given with it. A run without a missing value has the same\n"
    "estimate as without the option.\n"};

// A second paragraph on --gaps rather than an option: with Setting::None and no synopsis it
// appears on the manual page only. It has to follow RunGapsRow directly to read as its
// continuation. With gaps a refused year holds its place, whereas --drop-missing leaves it out and
// moves the later years up.
constexpr OptionRow YearavgdimGapsRow{
    Setting::None, "", "",
    ".BR \\-\\-gaps \" and the yearly means\"\n"
    "With \\-\\-gaps a year's mean is that of its valid values, and a year run that\n"
    "gets no estimate (no valid value, or one that \\-\\-min\\-valid refuses) keeps its\n"
    "place in the series of yearly means as a gap.\n"};

// "Above" in the manual text points at the --drop-missing and --gaps entries, so this row must
// come after them. The bound itself passes: with P = 80 and 365 records, 292 valid values are
// exactly 80 percent and are enough, 291 are not.
constexpr OptionRow MinValidRow{
    Setting::MinValid, "--min-valid=P",
    "no estimate for a year with fewer than P% valid values\n"
    "(wmo: the WMO rule, month by month)",
    ".BI \\-\\-min\\-valid= P\n"
    "A year run in which fewer than\n"
    ".I P\n"
    "percent of the records hold a valid value (0 to 100; default 0) gets no\n"
    "estimate, as a run with no valid value above, with a warning that says how\n"
    "many of how many values were valid. The count is taken before dropping.\n"};

// Explains the wmo form of --min-valid on the manual page; in the usage text the help of
// MinValidRow names it in brackets. By this rule 10 scattered missing days still pass, the 11th
// fails the month, and 5 in a row fail it on their own.
constexpr OptionRow MinValidWmoRow{
    Setting::None, "", "",
    ".B \\-\\-min\\-valid=wmo\n"
    "The completeness rule of the WMO guides, as climate indices apply it: a month\n"
    "(the 3rd number of a record; the 4th is the day) fails when 11 or more of its\n"
    "days are missing, or 5 or more days in a row; a day is missing when no record\n"
    "of it holds a valid value, and the days of a month are those of the Gregorian\n"
    "calendar for the run's year. A year run with a failing month, with a month\n"
    "that has no record, or with a record whose month and day are not a date of\n"
    "its year, gets no estimate, with a warning that names the first failing month.\n"};

// \(+- is the plus-minus sign, and \fI with \fP sets just the L in italic inside a running line.
// The default of 1000 is also named in ArchiveFieldRow, so both texts change together.
constexpr OptionRow LimitRow{
    Setting::Limit, "--limit=L", "values beyond +-L are missing (a number or inf; default 1000)",
    ".BI \\-\\-limit= L\n"
    "Values beyond \\(+-\\fIL\\fP are missing (a number of at least 0, or inf;\n"
    "default 1000), for values in other units, such as pressure in hPa. Whatever\n"
    "the limit, a year run in which more than half of the values lie beyond it, at\n"
    "more than one number, gets a warning that names this option.\n"};

// The output rows of the three programs that list this option build on it: with -C data -o out, a
// relative out means data/out.
constexpr OptionRow DirectoryRow{
    Setting::Directory, "-C, --directory=DIR", "work in DIR instead of the current folder",
    ".BI \\-C \" DIR\" \"\\fR, \\fP\\-\\-directory=\" DIR\n"
    "Work in the folder\n"
    ".I DIR\n"
    "instead of the current one. A folder that cannot be entered is an error\n"
    "(exit status 1).\n"};

// In the heading, .BI takes its arguments as bold and italic by turns. \fR sets the comma in roman
// and \fP goes back to the bold that was in force, so the long option after it is bold again. The
// other headings that join two spellings work the same way.
constexpr OptionRow YearavgdimOutputRow{
    Setting::Output, "-o, --output=DIR", "write the results into DIR, which must exist (after -C)",
    ".BI \\-o \" DIR\" \"\\fR, \\fP\\-\\-output=\" DIR\n"
    "Write the result files (inf_fr_ye.dat and higuchi.dat) into the folder\n"
    ".IR DIR ,\n"
    "which must exist (a relative\n"
    ".I DIR\n"
    "is taken after \\-C); the station list and the station files are read from\n"
    "the working folder as always, and the console lines keep the bare file names.\n"
    "A results folder that cannot be opened is an error (exit status 1).\n"};

// The promise of equal output binds the programs that list this row: work done out of order must
// still be reported in list order.
constexpr OptionRow JobsRow{
    Setting::Jobs, "-j, --jobs=N", "handle N stations at once (0: one per core; default 1)",
    ".BI \\-j \" N\" \"\\fR, \\fP\\-\\-jobs=\" N\n"
    "Handle\n"
    ".I N\n"
    "stations at once (0: one per processor core; default 1). The output is the\n"
    "same as one at a time, byte for byte: console lines in the same order, the\n"
    "same files, the same exit status.\n"};

// The four leading spaces take the place of a short option such as "-j, ", so that the long names
// line up in the usage text. They count towards the width that help_text measures.
constexpr OptionRow NoProgressRow{
    Setting::NoProgress, "    --no-progress", "no progress line on a terminal",
    ".B \\-\\-no\\-progress\n"
    "No progress line. By default, when standard error is a terminal and standard\n"
    "output is not, a line on standard error, rewritten in place at most ten\n"
    "times a second and cleared at the end, shows the stations done of all, the\n"
    "station file handled last, the time elapsed and an estimate of the time left.\n"};

// Used by the four programs that have short options; only the indent of the synopsis sets it apart
// from HiguchiHelpRow.
constexpr OptionRow HelpRow{Setting::Help, "    --help", "show this text",
                            ".BR \\-\\-help \", \" \\-\\-version\n"
                            "Show the usage or the version and exit.\n"};

// Has no manual part because the heading of HelpRow names --version too. A program that lists this
// row without HelpRow would have no --version on its page.
constexpr OptionRow VersionRow{Setting::Version, "    --version", "show the version", ""};

// The counterpart of YearavgdimDropMissingRow: here each run has its own output line, so a run
// without an estimate shows as nan instead of vanishing.
constexpr OptionRow PeryeardimDropMissingRow{
    Setting::Drop, "--drop-missing", "leave missing values out of their year (default: count as 0)",
    ".B \\-\\-drop\\-missing\n"
    "Leave the missing values out of their year run: the run's series is its\n"
    "valid values, in order. By default a missing value counts as 0 and stays in\n"
    "its run. A run left with no valid value gets no estimate: its line in the per-year file and "
    "on the console is nan,\n"
    "with a warning naming the station file and the year, and the estimator is\n"
    "not called for it.\n"};

// Apart from the result file names this is yearavgdim's text. -o moves only what is written; the
// station list and records still come from the working folder.
constexpr OptionRow PeryeardimOutputRow{
    Setting::Output, "-o, --output=DIR", "write the results into DIR, which must exist (after -C)",
    ".BI \\-o \" DIR\" \"\\fR, \\fP\\-\\-output=\" DIR\n"
    "Write the result files (F<station>v4.dat and higuchi.dat) into the folder\n"
    ".IR DIR ,\n"
    "which must exist (a relative\n"
    ".I DIR\n"
    "is taken after \\-C); the station list and the station files are read from\n"
    "the working folder as always, and the console lines keep the bare file names.\n"
    "A results folder that cannot be opened is an error (exit status 1).\n"};

// A row here is a station and year run, while the same setting in dimsummary gives a row per
// station; hence two rows for Setting::Table. The column list in the .IR line describes the header
// of the file and has to follow any change to it.
constexpr OptionRow TableRow{
    Setting::Table, "--table=FILE",
    "also write one CSV table of the whole run, a row per\n"
    "station and year, with the fit (in DIR with -o)",
    ".BI \\-\\-table= FILE\n"
    "Also write\n"
    ".IR FILE ,\n"
    "one CSV table of the whole run with a header line and a row per station and\n"
    "year run, in list order:\n"
    ".IR \"station,id,year,dimension,stderr,r2,valid,records,kmax\" .\n"
    "The id is the station's own, from the archive's stations.csv where dimimport\n"
    "wrote one (empty otherwise); stderr and r2 are those of higuchi \\-\\-fit;\n"
    "valid and records count the run's valid values and records; kmax is the\n"
    "largest interval used, 0 where the run got no estimate. The numbers of the fit\n"
    "are written in the shortest form that reads back to the same double. The file\n"
    "goes into the results folder, like every result file, whole or not at all;\n"
    "nothing else changes.\n"};

// The indented synopsis lines up with the other long options of dimsummary, which lists no
// unindented ones. The columns in this text are the base to which --trend adds its own.
constexpr OptionRow SummaryTableRow{
    Setting::Table, "    --table=FILE",
    "also write one CSV table, a row per station, with the\n"
    "stations' own ids, names and coordinates (in DIR with -o)",
    ".BI \\-\\-table= FILE\n"
    "Also write\n"
    ".IR FILE ,\n"
    "one CSV table with a header line and a row per summarised station, in list\n"
    "order:\n"
    ".IR \"station,id,name,latitude,longitude,years,mean,min,max\" .\n"
    "The id, name, latitude and longitude are the station's own, from the archive's\n"
    "stations.csv where dimimport wrote one (empty otherwise); years counts the\n"
    "years with a dimension. The numbers are written in the shortest form that reads\n"
    "back to the same double. The file goes into the results folder, like every\n"
    "result file, whole or not at all; nothing else changes.\n"};

// Means something only together with --table, whose file it widens, and is therefore listed right
// after it. The Theil-Sen slope is the median of the slopes between all pairs of years, so per
// decade it is ten times the yearly value: 0.002 a year reads 0.02.
constexpr OptionRow TrendRow{
    Setting::Trend, "    --trend",
    "add to the table each station's Theil-Sen slope per\n"
    "decade, its 95% interval and the Mann-Kendall p-value",
    ".B \\-\\-trend\n"
    "Add to the table of\n"
    ".B \\-\\-table\n"
    "(which it needs) the trend of each station's yearly dimensions:\n"
    ".IR \"slope_per_decade,slope_low,slope_high,p_value,trend_years\" ,\n"
    "the Theil\\-Sen slope per decade with its 95% interval and the two\\-sided\n"
    "p\\-value of the Mann\\-Kendall test with the correction for ties, over the years\n"
    "with a dimension. A station with fewer than 10 such years gets nan, with a\n"
    "warning. Serial correlation of the years makes the p\\-value too small.\n"};

// Unlike in the other two archive programs, -o here also moves an input: the per-year files are
// read from DIR. So peryeardim has to run first with the same DIR, as the example in the text
// shows.
constexpr OptionRow DimsummaryOutputRow{
    Setting::Output, "-o, --output=DIR", "write the results into DIR, which must exist (after -C)",
    ".BI \\-o \" DIR\" \"\\fR, \\fP\\-\\-output=\" DIR\n"
    "Write the result files (inf_fr_m.dat) into the folder\n"
    ".IR DIR ,\n"
    "which must exist (a relative\n"
    ".I DIR\n"
    "is taken after \\-C); the station list and the station files are read from\n"
    "the working folder as always, and the console lines keep the bare file names.\n"
    "It reads the per-year files from there too, so that\n"
    ".B peryeardim \\-o out\n"
    "then\n"
    ".B dimsummary \\-o out\n"
    "summarise an archive kept on read-only storage. A results folder that cannot be opened is an "
    "error (exit status 1).\n"};

// Differs from the other -o rows in that DIR is created when it does not exist. It does not
// mention -C, since dimimport lists no such option.
constexpr OptionRow DimimportOutputRow{Setting::Output, "-o, --output=DIR",
                                       "make the archive in DIR (default: the current folder);\n"
                                       "a DIR that does not exist is created",
                                       ".BI \\-o \" DIR\" \"\\fR, \\fP\\-\\-output=\" DIR\n"
                                       "Make the archive in the folder\n"
                                       ".I DIR\n"
                                       "(default: the current folder). A\n"
                                       ".I DIR\n"
                                       "that does not exist is created.\n"};

// Replacing is file by file, not a clearing of the folder: if an old archive had 5 stations and
// the new one has 3, the record files of stations 4 and 5 stay.
constexpr OptionRow ForceRow{
    Setting::Force, "    --force", "replace an archive that DIR holds already",
    ".B \\-\\-force\n"
    "Replace the archive that\n"
    ".I DIR\n"
    "holds already: without it, a folder that holds a station list, or any file the\n"
    "import would write, is refused and left as it is. Files of the old archive\n"
    "that the new one does not write (the record files of stations beyond the new\n"
    "ones) are left in place.\n"};

// What NAME means depends on the format: an element code for the GHCN formats, a column name for
// gsod and ecad. Only ecad has a default, so the option is needed for the other three.
constexpr OptionRow ElementRow{
    Setting::Element, "    --element=NAME",
    "the element: TMAX, TMIN, PRCP... (ghcnd, ghcnd-csv);\n"
    "the value column: TEMP, MAX, PRCP... (gsod),\n"
    "TG, RR... (ecad)",
    ".BI \\-\\-element= NAME\n"
    "The element: TMAX, TMIN, PRCP... for ghcnd and ghcnd\\-csv (needed); the value\n"
    "column for gsod (TEMP, MAX, PRCP...; needed) and for ecad (default: the\n"
    "column after DATE).\n"};

// One option for two file layouts, chosen by the format. The & in ECA&D needs no escape in roff.
constexpr OptionRow StationsRow{
    Setting::Stations, "    --stations=FILE",
    "station names and coordinates from ghcnd-stations.txt\n"
    "(ghcnd, ghcnd-csv) or ECA&D's stations.txt (ecad)",
    ".BI \\-\\-stations= FILE\n"
    "Names, coordinates and elevations from GHCN's ghcnd\\-stations.txt (ghcnd,\n"
    "ghcnd\\-csv) or ECA&D's stations.txt (ecad, its coordinates in degrees,\n"
    "minutes and seconds). A station that is not in it gets a warning.\n"};

// Concerns ecad input only, although the synopsis does not say so; the help text has to.
constexpr OptionRow KeepSuspectRow{Setting::KeepSuspect, "    --keep-suspect",
                                   "keep ECA&D values of quality 1 (suspect)",
                                   ".B \\-\\-keep\\-suspect\n"
                                   "Keep the ECA&D values of quality 1 (suspect).\n"};

// Its manual heading covers --id, --date and --value together, with six arguments that .BI sets in
// bold and italic by turns. That is why the two rows after it have an empty manual part.
constexpr OptionRow IdRow{
    Setting::IdColumn, "    --id=COLUMN",
    "csv: the station id's column (default: a station a file)",
    ".BI \\-\\-id= COLUMN \"\\fR, \\fP\\-\\-date=\" COLUMN \"\\fR, \\fP\\-\\-value=\" COLUMN\n"
    "For csv: the columns of the station id, the date and the value, each a\n"
    "number from 1 or a name of the header line.\n"};

// Help only; the manual text is in IdRow, so a change to the date option has to be made there as
// well.
constexpr OptionRow DateRow{Setting::DateColumn, "    --date=COLUMN",
                            "csv: the date's column, YYYY-MM-DD", ""};

// The bracketed line explains COLUMN for all three column options, so this row should stay the
// last of them in the usage text.
constexpr OptionRow ValueRow{Setting::ValueColumn, "    --value=COLUMN",
                             "csv: the value's column\n"
                             "(a COLUMN is a number from 1 or a name of the header)",
                             ""};

// Separate from higuchi's row because the default differs: a comma here, white space there.
constexpr OptionRow DimimportDelimiterRow{Setting::Delimiter, "    --delimiter=C",
                                          "csv: split lines at C (default: a comma)",
                                          ".BI \\-\\-delimiter= C\n"
                                          "For csv: split lines at\n"
                                          ".I C\n"
                                          "(default: a comma).\n"};

constexpr OptionRow DimimportHeaderRow{
    Setting::Header, "    --header", "csv: the first line is a header (implied by a name)",
    ".B \\-\\-header\n"
    "For csv: the first line is a header, even when every column is given by\n"
    "number (a column given by name implies it).\n"};

// Limited to csv input, which the help says first, since the option stands in one list with those
// of the other formats.
constexpr OptionRow DimimportMissingRow{Setting::Missing, "    --missing=LIST",
                                        "csv: the values in LIST (comma-separated) are missing",
                                        ".BI \\-\\-missing= LIST\n"
                                        "For csv: the values in\n"
                                        ".I LIST\n"
                                        "(numbers, comma-separated) are missing.\n"};

// Same synopsis and help as NoProgressRow, but the progress line counts files read here, not
// stations done, so the manual part is its own.
constexpr OptionRow DimimportNoProgressRow{
    Setting::NoProgress, "    --no-progress", "no progress line on a terminal",
    ".B \\-\\-no\\-progress\n"
    "No progress line. By default, when standard error is a terminal and standard\n"
    "output is not, a line on standard error shows the files read of all.\n"};

// The order here is the order of both printed texts. An option whose row is missing from this
// array appears in neither of them, even if the row is defined above.
constexpr OptionRow HiguchiRows[] = {HiguchiKmaxRow,   HiguchiFieldRow,   HiguchiDelimiterRow,
                                     HiguchiHeaderRow, HiguchiMissingRow, HiguchiDropMissingRow,
                                     HiguchiGapsRow,   CurveRow,          FitRow,
                                     ScanRow,          HiguchiHelpRow,    HiguchiVersionRow};

// Ends with "Options:" and a newline because help_text puts the first row straight behind it. The
// other descriptions must end the same way.
constexpr std::string_view HiguchiDescription =
    "Usage: higuchi [OPTION]... [FILE]...\n"
    "Estimates the fractal dimension (Higuchi's method) of the series in each\n"
    "FILE, or in standard input when there is none or FILE is -.\n"
    "A series is the white-space separated numbers of its input, in order.\n"
    "Options:\n";

// The two rows without a synopsis, YearavgdimGapsRow and MinValidWmoRow, each stand right behind
// the option they continue.
constexpr OptionRow YearavgdimRows[] = {
    ArchiveKmaxRow, ArchiveFieldRow,   ArchiveMissingRow,   YearavgdimDropMissingRow,
    RunGapsRow,     YearavgdimGapsRow, MinValidRow,         MinValidWmoRow,
    LimitRow,       DirectoryRow,      YearavgdimOutputRow, JobsRow,
    NoProgressRow,  HelpRow,           VersionRow};

// The file names repeat those in YearavgdimOutputRow, so a renamed result file has to be changed
// in both places.
constexpr std::string_view YearavgdimDescription =
    "Usage: yearavgdim [OPTION]...\n"
    "Estimates, for every station of the station list, the fractal dimension\n"
    "(Higuchi's method) of the station's series of yearly means.\n"
    "Works in the current folder, or in DIR with -C.\n"
    "Reads:  inform2.dat (the station list), F<station>v4.m02 (station records)\n"
    "Writes: inf_fr_ye.dat (one line per station), higuchi.dat (the curve of\n"
    "        the last station)\n"
    "Options:\n";

// Leaves out YearavgdimGapsRow, as this program makes no yearly means, and adds the table of runs.
constexpr OptionRow PeryeardimRows[] = {ArchiveKmaxRow,    ArchiveFieldRow,
                                        ArchiveMissingRow, PeryeardimDropMissingRow,
                                        RunGapsRow,        MinValidRow,
                                        MinValidWmoRow,    LimitRow,
                                        DirectoryRow,      PeryeardimOutputRow,
                                        TableRow,          JobsRow,
                                        NoProgressRow,     HelpRow,
                                        VersionRow};

// F<station>v4.dat, written here, is what dimsummary reads; both descriptions name it and must
// agree.
constexpr std::string_view PeryeardimDescription =
    "Usage: peryeardim [OPTION]...\n"
    "Estimates, for every station of the station list and every year of it,\n"
    "the fractal dimension (Higuchi's method) of that year's values.\n"
    "Works in the current folder, or in DIR with -C.\n"
    "Reads:  inform2.dat (the station list), F<station>v4.m02 (station records)\n"
    "Writes: F<station>v4.dat (year and dimension, one line per year run),\n"
    "        higuchi.dat (the curve of the last year estimated)\n"
    "Options:\n";

// No --kmax, --field or --missing: the dimensions are already estimated when this program reads
// them.
constexpr OptionRow DimsummaryRows[] = {
    DirectoryRow, DimsummaryOutputRow, SummaryTableRow, TrendRow,
    JobsRow,      NoProgressRow,       HelpRow,         VersionRow};

// Names its input as the output of peryeardim, which tells the user the order in which to run the
// two.
constexpr std::string_view DimsummaryDescription =
    "Usage: dimsummary [OPTION]...\n"
    "Summarises the per-year dimensions written by peryeardim: for every\n"
    "station of the station list, the mean, the smallest and the largest.\n"
    "Works in the current folder, or in DIR with -C.\n"
    "Reads:  inform2.dat (the station list), F<station>v4.dat (per-year dimensions)\n"
    "Writes: inf_fr_m.dat (one line per station)\n"
    "Options:\n";

// IdRow, DateRow and ValueRow must stay together and in this order, since the first holds their
// manual text and the last their common help note.
constexpr OptionRow DimimportRows[] = {DimimportOutputRow,
                                       ForceRow,
                                       ElementRow,
                                       StationsRow,
                                       KeepSuspectRow,
                                       IdRow,
                                       DateRow,
                                       ValueRow,
                                       DimimportDelimiterRow,
                                       DimimportHeaderRow,
                                       DimimportMissingRow,
                                       DimimportNoProgressRow,
                                       HelpRow,
                                       VersionRow};

// Position 8 for the value matches the default of --field in yearavgdim and peryeardim. The -9999
// is no default there: it has to be given with --missing, or it counts as missing only by lying
// beyond the limit.
constexpr std::string_view DimimportDescription =
    "Usage: dimimport FORMAT [OPTION]... FILE...\n"
    "Makes an archive that the suite reads out of the station files of an outside\n"
    "archive: GHCN-Daily, ECA&D, GSOD or any dated CSV.\n"
    "Formats:\n"
    "  ghcnd      GHCN-Daily .dly files\n"
    "  ghcnd-csv  GHCN-Daily by-station CSV files\n"
    "  ecad       ECA&D series files (TG_STAID000001.txt, say)\n"
    "  gsod       GSOD CSV files, one station and year each\n"
    "  csv        any CSV of dated daily values, in the columns --date and --value\n"
    "Writes: inform2.dat (the station list, numbered 1, 2, 3...),\n"
    "        F<station>v4.m02 (one record a calendar day, the value at position 8,\n"
    "        -9999 where it is missing), stations.csv (each number's id, name,\n"
    "        latitude, longitude, elevation, element and unit)\n"
    "Options:\n";

// The number is the column where help texts start. 23 just fits the longest synopsis of those
// programs: 2 spaces, 19 characters of "-C, --directory=DIR" and 2 spaces. The last value is true
// for the two programs whose usage line takes FILE. higuchi must stay first, as program_manual
// falls back on the first entry.
constexpr ProgramManual Manuals[] = {
    {"higuchi", HiguchiDescription, 15, HiguchiRows, true},
    {"yearavgdim", YearavgdimDescription, 23, YearavgdimRows, false},
    {"peryeardim", PeryeardimDescription, 23, PeryeardimRows, false},
    {"dimsummary", DimsummaryDescription, 23, DimsummaryRows, false},
    {"dimimport", DimimportDescription, 23, DimimportRows, true}};

}  // namespace

// The entries are constants with static storage, so the span and what it points to stay valid for
// the whole run.
std::span<const ProgramManual> program_manuals() { return Manuals; }

// The name has to match exactly, with no path before it. The reference points into the constant
// table, so the caller may keep it.
const ProgramManual& program_manual(std::string_view program) {
  for (const ProgramManual& manual : Manuals) {
    if (manual.name == program) return manual;
  }
  // A string literal is true, so the condition is still false; the text only shows up in the
  // assertion's message. With NDEBUG the check is gone and an unknown name gets the first entry,
  // higuchi's.
  assert(false && "not a program of the suite");
  return Manuals[0];
}

// Builds the usage text: the description, then for each row a synopsis padded to the help column
// and its help, with further help lines indented to the same column.
std::string help_text(const ProgramManual& manual) {
  std::string text(manual.description);
  for (const OptionRow& row : manual.rows) {
    // Rows without a synopsis are paragraphs for the manual page; here they would print as a blank
    // option.
    if (row.synopsis.empty()) continue;
    text += "  ";
    text += row.synopsis;
    const std::size_t used = 2 + row.synopsis.size();
    // At least two spaces separate synopsis and help. At column 15, "--kmax=K" uses 10 characters
    // and gets 5 spaces; "--drop-missing" uses 16, so it gets 2 and its help starts at 18, while
    // its second line still starts at 15. The test comes first because the unsigned subtraction
    // would wrap for a long synopsis.
    text.append(used + 2 <= manual.help_column ? manual.help_column - used : 2, ' ');
    std::string_view help = row.help;
    // Copies one line with its newline and indents the next. Help texts must not end in a newline,
    // since that would leave a line of spaces; the last line gets its newline after the loop.
    for (std::size_t end = help.find('\n'); end != std::string_view::npos; end = help.find('\n')) {
      text += help.substr(0, end + 1);
      text.append(manual.help_column, ' ');
      help.remove_prefix(end + 1);
    }
    text += help;
    text += '\n';
  }
  return text;
}

// Builds the OPTIONS section in roff, to stand inside a complete manual page; no title line is
// written here.
std::string manual_options(const ProgramManual& manual) {
  std::string text = ".SH OPTIONS\n";
  for (const OptionRow& row : manual.rows) {
    // Skips options whose text is in the heading of another row; a .TP without text would take the
    // next .TP line into its own entry.
    if (row.manual.empty()) continue;
    // .TP makes the next line the heading and indents what follows. So each manual part starts
    // with its heading line, and must end in a newline, or the next .TP would run on as plain
    // text.
    text += ".TP\n";
    text += row.manual;
  }
  return text;
}

}  // namespace stationdim
