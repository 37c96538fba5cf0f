// The outside formats, each on small files written here in its layout: the
// values and flags they yield, the days they skip, and the errors they name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "stationdim/formats/archive_text.h"
#include "stationdim/formats/dated_csv.h"
#include "stationdim/formats/ecad.h"
#include "stationdim/formats/ghcnd.h"
#include "stationdim/formats/gsod.h"
#include "stationdim/formats/station_files.h"
#include "stationdim/number_text.h"

namespace stationdim {
namespace {

// A day as the tests expect it: its date and its value, NaN for missing.
struct Day {
  CivilDate date;
  double value;
};

// Turns each day number back into a calendar date, so that a failed comparison can name the day.
// The order of the series is kept as it is, which lets the tests check the order a reader yields.
std::vector<Day> days_of(const DailySeries& series) {
  std::vector<Day> days;
  for (const DailyValue& each : series.days) days.push_back({civil_date(each.day), each.value});
  return days;
}

// Same date and same bits (every NaN alike).
void expect_days(const DailySeries& series, const std::vector<Day>& wanted) {
  // A failed ASSERT here returns from this helper only, and the calling test goes on. The sizes
  // are compared first because the loop indexes `wanted` by positions of `days`.
  std::vector<Day> days = days_of(series);
  ASSERT_EQ(days.size(), wanted.size());
  for (std::size_t i = 0; i < days.size(); ++i) {
    SCOPED_TRACE(date_text(wanted[i].date));
    EXPECT_EQ(date_text(days[i].date), date_text(wanted[i].date));
    // NaN is handled apart because it equals nothing, itself included, and its bit patterns can
    // differ. The wanted value picks the branch, so a number found where NaN was wanted fails
    // here.
    if (std::isnan(wanted[i].value)) {
      EXPECT_TRUE(std::isnan(days[i].value)) << days[i].value;
    } else {
      // Comparing bytes is stricter than ==: it tells 0.0 from -0.0 and allows no rounding in the
      // last bit. A reader that scales tenths must therefore give exactly the double of the
      // written decimal.
      EXPECT_EQ(std::memcmp(&days[i].value, &wanted[i].value, sizeof(double)), 0)
          << days[i].value << " against " << wanted[i].value;
    }
  }
}

// This has to be a NaN, since expect_days recognises a missing day by isnan of the wanted value.
constexpr double Nan = Unknown;

// One .dly line: the flags of day d are `flags[d-1]` (three characters),
// blank where not given.
struct DlyDay {
  // The defaults make a missing day: the code -9999 and three blank flags. With the five-character
  // value, the three flags make a cell of 8 characters, and dly_line counts on that width.
  long value = -9999;
  std::string flags = "   ";
};
// Builds a line of fixed width: 11 + 4 + 2 + 4 = 21 characters of head, then 31 cells of 8, so 21
// + 248 = 269. The error columns wanted in the tests below are counted from this layout.
std::string dly_line(std::string_view id, int year, int month, std::string_view element,
                     std::vector<DlyDay> days) {
  // Days not given become default cells, that is, missing ones, so a test can pass {{12}} and
  // still get a full line. Without the padding the line would count as cut short.
  days.resize(31);
  char head[32];
  // Id and element are both padded and cut to their widths, so a short one does not shift the
  // columns after it. They are copied into strings first because a string_view need not end in a
  // null character, which %s relies on.
  std::snprintf(head, sizeof head, "%-11.11s%04d%02d%-4.4s", std::string(id).c_str(), year, month,
                std::string(element).c_str());
  std::string line = head;
  for (const DlyDay& day : days) {
    char cell[16];
    // The 5 is a least width, not a limit: a value of six characters would push all later cells
    // one column on.
    std::snprintf(cell, sizeof cell, "%5ld", day.value);
    line += cell + day.flags;
  }
  return line;
}

// Puts success and failure into one string, so a single EXPECT_EQ checks either, and an unexpected
// error shows its full message in the test output.
std::string error_text(const std::optional<Error>& error) {
  return error ? describe(*error) : "no error";
}

TEST(Ghcnd, DlyValuesFlagsAndDaysThatAreNoDates) {
  // Index and day differ by one: june[1] is 2 June. Values are tenths of a degree, so 250 is to be
  // read as 25.0.
  std::vector<DlyDay> june(31, DlyDay{250});
  june[1] = {-9999};       // missing
  // The second of the three flag characters is the one for quality; the first is for the
  // measurement. So this -17 becomes missing, while the same -17 with "T  " on the next day stays
  // -1.7.
  june[2] = {-17, " X "};  // failed a quality check
  june[3] = {-17, "T  "};  // a measurement flag only
  june[30] = {-9999};      // 31 June, no date, no value
  std::vector<DlyDay> february(31, DlyDay{5});
  february[29] = {7};  // 30 February 2001 holds a value: left out, with a warning
  february[30] = {-9999};
  february[28] = {-9999};
  // June comes before February and a TMIN line stands between them. The reader must pass over the
  // other element and keep the order of the file, and both kinds of line end must do.
  const std::string text = dly_line("USW00094728", 2001, 6, "TMAX", june) + "\r\n" +
                           dly_line("USW00094728", 2001, 6, "TMIN", june) + "\r\n" +
                           dly_line("USW00094728", 2001, 2, "TMAX", february) + "\n";
  FileStations read;
  ASSERT_EQ(error_text(read_ghcnd_dly(text, "a.dly", "TMAX", read)), "no error");
  ASSERT_EQ(read.stations.size(), 1u);
  const DailySeries& station = read.stations[0];
  EXPECT_EQ(station.station.id, "USW00094728");
  EXPECT_EQ(station.element, "TMAX");
  EXPECT_EQ(station.unit, "degrees C");
  std::vector<Day> wanted;
  wanted.push_back({{2001, 6, 1}, 25.0});
  wanted.push_back({{2001, 6, 2}, Nan});
  wanted.push_back({{2001, 6, 3}, Nan});
  // -17 tenths must be the double nearest to -1.7. Multiplying by 0.1 can miss it by a bit, as 3 *
  // 0.1 gives 0.30000000000000004, and expect_days would see that.
  wanted.push_back({{2001, 6, 4}, *parse_number("-1.7")});
  for (int d = 5; d <= 30; ++d) wanted.push_back({{2001, 6, d}, 25.0});
  // February 2001 ends at 28. The cells for days 29 to 31 yield no entry at all, not even a
  // missing one.
  for (int d = 1; d <= 28; ++d) wanted.push_back({{2001, 2, d}, 0.5});
  expect_days(station, wanted);
  // Only the cell with a value on a day that does not exist is worth a warning; the -9999 cells of
  // 31 June and of 29 and 31 February pass silently. Column 254 is where day 30 starts: 21 + 29 *
  // 8 + 1.
  ASSERT_EQ(read.warnings.size(), 1u);
  EXPECT_EQ(describe(read.warnings[0]),
            "a.dly:3:254: day 30 of 2001-02 is no date: its value is left out");
}

TEST(Ghcnd, DlyUnitsByElement) {
  const std::string text = dly_line("CA001012345", 1990, 1, "SNOW", {{12}}) + "\n" +
                           dly_line("CA001012345", 1990, 1, "PRCP", {{12}}) + "\n" +
                           dly_line("CA001012345", 1990, 1, "WT01", {{1}}) + "\n";
  struct Case {
    std::string element, unit;
    double value;
  };
  // The same raw 12 shows that the scale belongs to the element: SNOW is in whole millimetres and
  // gives 12, PRCP is in tenths and gives 1.2. WT01 has no unit and its value stays unscaled.
  for (const Case& c : {Case{"SNOW", "mm", 12.0}, Case{"PRCP", "mm", 1.2}, Case{"WT01", "", 1.0}}) {
    SCOPED_TRACE(c.element);
    FileStations read;
    ASSERT_EQ(error_text(read_ghcnd_dly(text, "b.dly", c.element, read)), "no error");
    ASSERT_EQ(read.stations.size(), 1u);
    EXPECT_EQ(read.stations[0].unit, c.unit);
    EXPECT_EQ(read.stations[0].days.front().value, c.value);
  }
}

TEST(Ghcnd, DlyStationsInTurnAndAnElementNotThere) {
  // The lines of the first station are split by one of the second, so the reader has to find a
  // station again by its id and not merely compare with the line before.
  const std::string text = dly_line("AAA00000001", 1950, 1, "TMAX", {{1}}) + "\n" +
                           dly_line("BBB00000002", 1950, 1, "TMAX", {{2}}) + "\n" +
                           dly_line("AAA00000001", 1950, 2, "TMAX", {{3}}) + "\n";
  FileStations read;
  ASSERT_EQ(error_text(read_ghcnd_dly(text, "c.dly", "TMAX", read)), "no error");
  ASSERT_EQ(read.stations.size(), 2u);
  EXPECT_EQ(read.stations[0].station.id, "AAA00000001");
  // All days of January and February 1950 count, 31 + 28, though only the first of each month has
  // a value: missing days stay in the series as entries.
  EXPECT_EQ(read.stations[0].days.size(), 31u + 28u);
  EXPECT_EQ(read.stations[1].station.id, "BBB00000002");
  FileStations none;
  // An element the file does not hold is no error for the reader. The caller learns of it from the
  // empty list of stations.
  ASSERT_EQ(error_text(read_ghcnd_dly(text, "c.dly", "PRCP", none)), "no error");
  EXPECT_TRUE(none.stations.empty());
}

TEST(Ghcnd, DlyErrorsNameLineAndColumn) {
  const std::string good = dly_line("USW00094728", 2001, 6, "TMAX", {});
  std::string bad_value = good;
  // Offset 21 + 8 * 4 = 53 counts from zero and is the start of day 5, which the message gives as
  // column 54. The replacement has five characters too, so the line keeps its length and only the
  // value is wrong.
  bad_value.replace(21 + 8 * 4, 5, " 1x2 ");
  std::string bad_month = good;
  // Offset 15 follows the 11 characters of the id and the 4 of the year, hence column 16 in the
  // message.
  bad_month.replace(15, 2, "13");
  struct Case {
    std::string text, error;
  };
  // A line cut short is reported one column past its end: 100 characters give column 101. The cut
  // at 265 is a close one, since the value of day 31 fills columns 262 to 266 and loses just its
  // last character.
  const Case cases[] = {
      {good + "\n" + good.substr(0, 100),
       "d.dly:2:101: line of 100 characters cut short: a .dly "
       "line has 269"},
      {good + "\n" + bad_value + "\n", "d.dly:2:54: malformed value ' 1x2 ' of day 5"},
      {bad_month + "\n", "d.dly:1:16: malformed month '13'"},
      {good + "  x\n", "d.dly:1:270: text after the 31st day: a .dly line has 269 characters"},
      {good.substr(0, 265), "d.dly:1:266: line of 265 characters cut short: a .dly line has 269"},
  };
  for (const Case& c : cases) {
    FileStations read;
    EXPECT_EQ(error_text(read_ghcnd_dly(c.text, "d.dly", "TMAX", read)), c.error);
  }
}

TEST(Ghcnd, CsvLines) {
  const std::string text =
      "USC00026481,19860529,TMAX,311,,,7,0700\n"
      "USC00026481,19860529,TMIN,150,,,7,0700\n"
      "USC00026481,19860530,TMAX,-9999,,,7,\r\n"
      "USC00026481,19860531,TMAX,300,,I,7,0700\n"
      "USC00026481,19860601,TMAX,-5,T,,7\n";
  FileStations read;
  ASSERT_EQ(error_text(read_ghcnd_csv(text, "s.csv", "TMAX", read)), "no error");
  ASSERT_EQ(read.stations.size(), 1u);
  expect_days(
      read.stations[0],
      {{{1986, 5, 29}, 31.1}, {{1986, 5, 30}, Nan}, {{1986, 5, 31}, Nan}, {{1986, 6, 1}, -0.5}});
  struct Case {
    std::string text, error;
  };
  // Each case is one a lenient number parser could let through: 31 June has eight digits but is no
  // date, +1986060 has eight characters but a sign among them, and 1.5 is a number but not a whole
  // count of tenths.
  const Case cases[] = {
      {"USC00026481,19860631,TMAX,1,,,7\n",
       "s.csv:1:13: malformed date '19860631': YYYYMMDD wanted"},
      {"USC00026481,19860601,TMAX,1.5,,,7\n", "s.csv:1:27: malformed value '1.5'"},
      {"USC00026481,19860601,TMAX,+-5,,,7\n", "s.csv:1:27: malformed value '+-5'"},
      {"USC00026481,+1986060,TMAX,5,,,7\n",
       "s.csv:1:13: malformed date '+1986060': YYYYMMDD wanted"},
      {"USC00026481,19860601,TMAX\n",
       "s.csv:1:1: 3 fields: a GHCN-Daily CSV line has 7 or 8 (ID,DATE,ELEMENT,VALUE,MFLAG,QFLAG,"
       "SFLAG[,OBS-TIME])"},
  };
  for (const Case& c : cases) {
    FileStations bad;
    EXPECT_EQ(error_text(read_ghcnd_csv(c.text, "s.csv", "TMAX", bad)), c.error);
  }
}

TEST(Ghcnd, StationMetadata) {
  // The columns have fixed places, so the state NY before the name and the marks after it must
  // stay out of the name, and the padding must be trimmed off.
  const std::string text =
      "USW00094728  40.7789  -73.9692   39.6 NY NEW YORK CNTRL PK TWR                HCN 72506\n"
      "AE000041196  25.3330   55.5170 -999.9    SHARJAH INTER. AIRP            GSN     41196\n";
  std::map<std::string, StationMetadata> stations;
  ASSERT_EQ(error_text(read_ghcnd_stations(text, "st.txt", stations)), "no error");
  ASSERT_EQ(stations.size(), 2u);
  const StationMetadata& york = stations.at("USW00094728");
  EXPECT_EQ(york.name, "NEW YORK CNTRL PK TWR");
  EXPECT_EQ(york.latitude, 40.7789);
  EXPECT_EQ(york.longitude, -73.9692);
  EXPECT_EQ(york.elevation, 39.6);
  // An elevation of -999.9 is the code for unknown in this list and must not be passed on as a
  // height.
  EXPECT_TRUE(std::isnan(stations.at("AE000041196").elevation));
  EXPECT_EQ(error_text(
                read_ghcnd_stations("USW00094728  40.7x89  -73.9692   39.6\n", "st.txt", stations)),
            "st.txt:1:13: malformed latitude '40.7x89'");
}

constexpr std::string_view EcadHeader =
    "EUROPEAN CLIMATE ASSESSMENT & DATASET (ECA&D), file created on: 06-05-2024\n"
    "THESE DATA CAN BE USED FREELY PROVIDED THAT THE FOLLOWING SOURCE IS ACKNOWLEDGED:\n"
    "\n"
    "FILE FORMAT (MISSING VALUE CODE IS -9999):\n"
    "01-06 STAID: Station identifier\n"
    "08-13 SOUID: Source identifier\n"
    "15-22 DATE : Date YYYYMMDD\n"
    "24-28 TG   : mean temperature in 0.1 &#176;C\n"
    "30-34 Q_TG : Quality code for TG (0='valid'; 1='suspect'; 9='missing')\n"
    "\n"
    "This is the blended series of station VAEXJOE, SWEDEN (STAID: 1)\n"
    "Blended and updated with sources: 100001 907133\n"
    "\n"
    "STAID, SOUID,    DATE,   TG, Q_TG\n";

TEST(Ecad, QualityCodesUnitAndName) {
  const std::string text = std::string(EcadHeader) +
                           "     1,100001,18600101,  -49,    0\n"
                           "     1,100001,18600102,  -21,    1\r\n"
                           "     1,100001,18600103,-9999,    9\n"
                           "     1,100001,18600104,   35,    9\n"
                           "     1,100001,18600105,   12,    0";  // no final line feed
  // The flag decides about suspect values only, code 1. A value with code 9 stays missing either
  // way, even where the file holds a number such as the 35 of 4 January.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    FileStations read;
    ASSERT_EQ(error_text(read_ecad(text, "TG_STAID000001.txt", {"", keep}, read)), "no error");
    ASSERT_EQ(read.stations.size(), 1u);
    const DailySeries& station = read.stations[0];
    EXPECT_EQ(station.station.id, "1");
    EXPECT_EQ(station.station.name, "VAEXJOE, SWEDEN");
    EXPECT_EQ(station.element, "TG");
    EXPECT_EQ(station.unit, "degrees C");
    expect_days(station, {{{1860, 1, 1}, -4.9},
                          {{1860, 1, 2}, keep ? -2.1 : Nan},
                          {{1860, 1, 3}, Nan},
                          {{1860, 1, 4}, Nan},
                          {{1860, 1, 5}, 1.2}});
  }
}

// A header without the line of the value's unit: the unit of the element's
// code, as ECA&D documents it, or a warning for a code it does not know.
TEST(Ecad, UnitOfTheElementWhereTheHeaderGivesNone) {
  // The raw value is 49 in each case, so the result shows the scale chosen: tenths for RR and TX
  // give 4.9, HU stays at 49 percent, and the unknown XY is left at 49.
  const struct {
    std::string column;
    std::string unit;
    double first;
    std::string warning;
  } cases[] = {
      {"RR", "mm", 4.9, ""},
      {"TX", "degrees C", 4.9, ""},
      {"HU", "%", 49, ""},
      {"XY", "", 49,
       "TG_STAID000001.txt: the header gives no unit of XY, nor is it an element of ECA&D's: "
       "values kept as written, with no unit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.column);
    // Only the line of column names is written, without the description of units. The file name
    // says TG throughout, so the unit has to come from the column and not from the name.
    const std::string text = "STAID, SOUID,    DATE,   " + c.column + ", Q_" + c.column +
                             "\n     1,100001,18600101,   49,    0\n";
    FileStations read;
    ASSERT_EQ(error_text(read_ecad(text, "TG_STAID000001.txt", {"", false}, read)), "no error");
    ASSERT_EQ(read.stations.size(), 1u);
    EXPECT_EQ(read.stations[0].unit, c.unit);
    EXPECT_EQ(read.stations[0].days[0].value, c.first);
    if (c.warning.empty()) {
      EXPECT_TRUE(read.warnings.empty());
    } else {
      ASSERT_EQ(read.warnings.size(), 1u);
      EXPECT_EQ(describe(read.warnings[0]), c.warning);
    }
  }
}

// ECA&D's stations.txt: coordinates in degrees, minutes and seconds.
TEST(Ecad, StationListWithCoordinatesInDegreesMinutesSeconds) {
  const std::string text =
      "EUROPEAN CLIMATE ASSESSMENT & DATASET (ECA&D), file created on: 06-05-2024\n"
      "FILE FORMAT:\n"
      "01-05 STAID  : Station identifier\n\n"
      "STAID,STANAME                                 ,CN,      LAT,       LON,HGHT\n"
      "    1,VAEXJOE                                 ,SE,+56:52:00,+014:48:00, 166\n"
      "   11,ARMAGH                                  ,GB,+54:21:00,-006:39:00,  62\r\n";
  std::map<std::string, StationMetadata> stations;
  // The reader returns an error or nothing, so false means success.
  ASSERT_FALSE(read_ecad_stations(text, "stations.txt", stations));
  ASSERT_EQ(stations.size(), 2u);
  const StationMetadata& first = stations.at("1");
  EXPECT_EQ(first.name, "VAEXJOE");
  // EXPECT_DOUBLE_EQ allows a few units in the last place, since adding up minutes and seconds in
  // another order may round differently.
  EXPECT_DOUBLE_EQ(first.latitude, 56 + 52.0 / 60);
  EXPECT_DOUBLE_EQ(first.longitude, 14 + 48.0 / 60);
  EXPECT_EQ(first.elevation, 166);
  // The sign holds for the whole coordinate: -006:39:00 is -(6 + 0.65) = -6.65. Applying it to the
  // degrees alone would give -5.35.
  EXPECT_DOUBLE_EQ(stations.at("11").longitude, -(6 + 39.0 / 60));
  // The first case has 72 minutes, the second stops after the latitude, and the third has data but
  // no line of column names, so its message has no line number.
  const struct {
    std::string text, error;
  } bad[] = {
      {"STAID,STANAME,CN,LAT,LON,HGHT\n1,X,SE,+56:72:00,+014:48:00,1\n",
       "stations.txt:2:1: not a station line: STAID,STANAME,CN,LAT,LON,HGHT wanted, the "
       "coordinates as +DD:MM:SS"},
      {"STAID,STANAME,CN,LAT,LON,HGHT\n1,X,SE,+56:52:00\n",
       "stations.txt:2:1: not a station line: STAID,STANAME,CN,LAT,LON,HGHT wanted, the "
       "coordinates as +DD:MM:SS"},
      {"1,X,SE,+56:52:00,+014:48:00,1\n",
       "stations.txt: no line naming the columns (STAID,STANAME,CN,LAT,LON,HGHT)"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(error_text(read_ecad_stations(c.text, "stations.txt", stations)), c.error);
  }
}

TEST(Ecad, Errors) {
  struct Case {
    std::string text, element, error;
  };
  const std::string head(EcadHeader);
  const Case cases[] = {
      {"no header at all\n", "",
       "e.txt: no header line naming the columns (STAID, SOUID, DATE, ...)"},
      {head + "     1,100001,18600230,  -49,    0\n", "",
       "e.txt:15:15: malformed date '18600230': YYYYMMDD wanted"},
      {head + "     1,100001,18600101,  -4.9,    0\n", "", "e.txt:15:26: malformed value '-4.9'"},
      {head + "     1,100001,18600101,  -49,    5\n", "",
       "e.txt:15:34: malformed quality code '5': 0, 1 or 9 wanted"},
      {head + "     1,100001,186001", "", "e.txt:15:21: 3 fields where the header names 5"},
      {head, "RR", "e.txt:14:1: the header names no column RR"},
  };
  for (const Case& c : cases) {
    FileStations read;
    EXPECT_EQ(error_text(read_ecad(c.text, "e.txt", {c.element, false}, read)), c.error);
  }
}

constexpr std::string_view GsodHeader =
    "\"STATION\",\"DATE\",\"LATITUDE\",\"LONGITUDE\",\"ELEVATION\",\"NAME\",\"TEMP\","
    "\"TEMP_ATTRIBUTES\",\"MAX\",\"MAX_ATTRIBUTES\",\"PRCP\",\"PRCP_ATTRIBUTES\",\"FRSHTT\"\n";

TEST(Gsod, SentinelsQuotesAndMetadata) {
  // The code for missing differs by column: 9999.9 for the temperatures, 99.99 for PRCP. The name
  // holds a comma inside its quotes, so splitting at every comma would shift all the fields after
  // it.
  const std::string text =
      std::string(GsodHeader) +
      "\"01001099999\",\"2020-01-01\",\"70.9333333\",\"-8.6666667\",\"9.0\",\"JAN MAYEN NOR NAVY, "
      "NO\",\"  28.4\",\"24\",\"  33.6\",\"*\",\" 0.11\",\"G\",\"001000\"\r\n"
      "\"01001099999\",\"2020-01-02\",\"70.9333333\",\"-8.6666667\",\"9.0\",\"JAN MAYEN NOR NAVY, "
      "NO\",\"9999.9\",\"0\",\"9999.9\",\" \",\"99.99\",\" \",\"000000\"\r\n"
      // A later line names the station otherwise: its first line holds.
      "\"01001099999\",\"2020-01-03\",\"71\",\"-9\",\"10.0\",\"JAN MAYEN\",\"9999.9\",\"0\","
      "\"9999.9\",\" \",\"99.99\",\" \",\"000000\"\r\n";
  struct Case {
    std::string column, unit;
    double first;
  };
  // Values stay in the units of the file, degrees Fahrenheit and inches, and the series says so;
  // nothing is converted to metric here.
  for (const Case& c : {Case{"TEMP", "degrees F", 28.4}, Case{"MAX", "degrees F", 33.6},
                        Case{"PRCP", "inches", 0.11}}) {
    SCOPED_TRACE(c.column);
    FileStations read;
    ASSERT_EQ(error_text(read_gsod(text, "g.csv", c.column, read)), "no error");
    ASSERT_EQ(read.stations.size(), 1u);
    const DailySeries& station = read.stations[0];
    EXPECT_EQ(station.station.id, "01001099999");
    EXPECT_EQ(station.station.name, "JAN MAYEN NOR NAVY, NO");
    EXPECT_EQ(station.station.latitude, 70.9333333);
    EXPECT_EQ(station.station.longitude, -8.6666667);
    EXPECT_EQ(station.station.elevation, 9.0);
    EXPECT_EQ(station.unit, c.unit);
    expect_days(station, {{{2020, 1, 1}, c.first}, {{2020, 1, 2}, Nan}, {{2020, 1, 3}, Nan}});
  }
}

TEST(Gsod, Errors) {
  const std::string head(GsodHeader);
  struct Case {
    std::string text, column, error;
  };
  // The first two cases differ: FRSHTT is in the header but is no value column, while DEWP is a
  // value column this header lacks. In the last, 11 fields are needed and not 13, because a line
  // has to reach only as far as PRCP, the eleventh.
  const Case cases[] = {
      {head, "FRSHTT",
       "g.csv: no GSOD value column 'FRSHTT': TEMP, DEWP, MAX, MIN, SLP, STP, "
       "VISIB, WDSP, MXSPD, GUST, SNDP or PRCP"},
      {head, "DEWP", "g.csv:1: the header names no column 'DEWP'"},
      {head + "\"01001099999\",\"2020-01-01\",\"1\",\"2\",\"3\",\"X\",\"28.4G\",\"24\",\"1\",\"\","
              "\"1\",\"\",\"0\"\n",
       "TEMP", "g.csv:2:44: malformed value '28.4G'"},
      {head + "\"01001099999\",\"2020-01-01\",\"1\",\"2\",\"3\",\"X\",\"28.4\n", "TEMP",
       "g.csv:2:1: a quoted field does not close"},
      {head + "\"01001099999\",\"2020-01-01\",\"1\",\"2\",\"3\",\"X\",\"28.4\",\"24\"\n", "PRCP",
       "g.csv:2:55: 8 fields where 11 are needed"},
  };
  for (const Case& c : cases) {
    FileStations read;
    EXPECT_EQ(error_text(read_gsod(c.text, "g.csv", c.column, read)), c.error);
  }
}

TEST(DatedCsv, ColumnsByNameOrNumber) {
  struct Case {
    std::string name, text;
    DatedCsvRequest request;
  };
  DatedCsvRequest named;
  named.id_column = "site";
  named.date_column = "day";
  named.value_column = "tmax";
  named.missing_codes = {-99.9};
  // Columns given by number count from 1, and the text then has no header: its first line is
  // already data. With no id column, the station takes its id from default_id.
  DatedCsvRequest numbered;
  numbered.date_column = "1";
  numbered.value_column = "3";
  numbered.delimiter = ';';
  numbered.default_id = "file";
  // Both texts stand for the same five days, so one expectation serves them. Between them they
  // cover the ways to write a missing value: an empty field, a blank one, -inf, NaN and a code
  // from the request.
  const Case cases[] = {
      {"named",
       "site,day,tmax\nA,2000-01-01,1.5\nA,2000-01-02,\nA,2000-01-03,-99.9\n"
       "A,2000-01-04,-inf\nA,2000-01-05,\"2e1\"\n",
       named},
      {"numbered",
       "2000-01-01;x;1.5\n2000-01-02;x; \n2000-01-03;x;-99.9\n2000-01-04;x;NaN\n"
       "2000-01-05;x;20\n",
       numbered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileStations read;
    ASSERT_EQ(error_text(read_dated_csv(c.text, "d.csv", c.request, read)), "no error");
    ASSERT_EQ(read.stations.size(), 1u);
    // -99.9 is missing only because the first request lists it as a code. The second lists none,
    // so there it is an ordinary value.
    expect_days(read.stations[0], {{{2000, 1, 1}, 1.5},
                                   {{2000, 1, 2}, Nan},
                                   {{2000, 1, 3}, c.request.missing_codes.empty() ? -99.9 : Nan},
                                   {{2000, 1, 4}, Nan},
                                   {{2000, 1, 5}, 20.0}});
  }
}

TEST(DatedCsv, StationsByIdAndErrors) {
  DatedCsvRequest request;
  request.id_column = "id";
  request.date_column = "date";
  request.value_column = "v";
  FileStations read;
  // Doubled quotes inside a quoted field stand for one, which makes the id B "x". In the last row
  // a blank follows the closing quote, and the row must still go to the same station.
  ASSERT_EQ(error_text(read_dated_csv("id,date,v\n\"B \"\"x\"\"\",2000-01-01,1\nA,2000-01-01,2\n"
                                      "\"B \"\"x\"\"\" ,2000-01-02,3\n",
                                      "d.csv", request, read)),
            "no error");
  ASSERT_EQ(read.stations.size(), 2u);
  EXPECT_EQ(read.stations[0].station.id, "B \"x\"");
  EXPECT_EQ(read.stations[0].element, "v");
  EXPECT_EQ(read.stations[0].days.size(), 2u);
  EXPECT_EQ(read.stations[1].station.id, "A");
  struct Case {
    std::string text, error;
  };
  // A date must have dashes and exist in the calendar. 0x10 is refused although strtod would read
  // it as 16, so the parser must not hand such text on to that function unchecked.
  const Case cases[] = {
      {"id,date,v\nB,2000-02-30,1\n", "d.csv:2:3: malformed date '2000-02-30': YYYY-MM-DD wanted"},
      {"id,date,v\nB,2000/02/03,1\n", "d.csv:2:3: malformed date '2000/02/03': YYYY-MM-DD wanted"},
      {"id,date,v\nB,2000-02-03,0x10\n", "d.csv:2:14: malformed value '0x10'"},
      {"id,date,v\nB,2000-02-03\n", "d.csv:2:13: 2 fields where 3 are needed"},
      {"id,day,v\n", "d.csv:1: the header names no column 'date'"},
      {"", "d.csv: no header line naming the columns"},
  };
  for (const Case& c : cases) {
    FileStations bad;
    EXPECT_EQ(error_text(read_dated_csv(c.text, "d.csv", request, bad)), c.error);
  }
}

TEST(DailySeries, CompleteYearsFillEveryCalendarDay) {
  // The days are given latest first on purpose: complete_years has to place each by its date and
  // not by its position.
  const std::vector<DailyValue> days = {{day_number({2001, 3, 1}), 3.0},
                                        {day_number({2000, 12, 31}), 2.0},
                                        {day_number({2000, 2, 29}), 1.0}};
  std::vector<DailyValue> calendar;
  ASSERT_EQ(error_text(complete_years(days, "X", calendar)), "no error");
  // 2000 is a leap year; 2001 is not; no year between is added.
  ASSERT_EQ(calendar.size(), 366u + 365u);
  EXPECT_EQ(date_text(civil_date(calendar.front().day)), "2000-01-01");
  EXPECT_EQ(date_text(civil_date(calendar.back().day)), "2001-12-31");
  // Index 59 is the sixtieth day: 31 + 28 days come before it. In leap year 2000 that is 29
  // February, and in 2001, 59 places after the 366 days of 2000, it is 1 March.
  EXPECT_EQ(calendar[59].value, 1.0);  // 29 February
  EXPECT_EQ(calendar[365].value, 2.0);
  EXPECT_EQ(calendar[366 + 59].value, 3.0);
  EXPECT_TRUE(std::isnan(calendar[0].value));
  // A repeated day is an error even when one of the two is missing, so neither value is silently
  // preferred.
  const std::vector<DailyValue> twice = {{day_number({2001, 3, 1}), 3.0},
                                         {day_number({2001, 3, 1}), Nan}};
  EXPECT_EQ(error_text(complete_years(twice, "X", calendar)),
            "station X: 2001-03-01 is given twice");
}

TEST(ArchiveText, RecordsListAndTable) {
  // 0.1 + 0.2 is not the double 0.3 and needs 17 digits to be read back unchanged. Minus infinity
  // has no place in the records and is to come out as -9999, just like NaN.
  const std::vector<DailyValue> days = {{day_number({1999, 12, 29}), 0.1 + 0.2},
                                        {day_number({1999, 12, 30}), Nan},
                                        {day_number({1999, 12, 31}), -HUGE_VAL}};
  std::string records;
  append_station_records(records, 17, days);
  EXPECT_EQ(records,
            "17 1999 12 29 0 0 0 0.30000000000000004 0 0 0 0 0 0\n"
            "17 1999 12 30 0 0 0 -9999 0 0 0 0 0 0\n"
            "17 1999 12 31 0 0 0 -9999 0 0 0 0 0 0\n");
  StationMetadata known{"01001099999", "JAN MAYEN, NO", 70.9333333, -8.6666667, 9.0};
  EXPECT_EQ(station_list_line(2, known), "2 70.9333333 -8.6666667\n");
  // Metadata left at its defaults has no known place. The station list writes 0 0 for it, as its
  // lines always need two numbers, while the table leaves those fields empty.
  StationMetadata unplaced;
  unplaced.id = "X";
  EXPECT_EQ(station_list_line(3, unplaced), "3 0 0\n");
  DailySeries series;
  series.station = known;
  series.element = "TEMP";
  series.unit = "degrees F";
  // The name is quoted because it contains a comma. Numbers take their shortest form, so the
  // elevation 9.0 is written as 9.
  EXPECT_EQ(stations_table_line(2, series),
            "2,01001099999,\"JAN MAYEN, NO\",70.9333333,-8.6666667,9,TEMP,degrees F\n");
  series.station = unplaced;
  // A quote inside the id must be doubled and the field enclosed in quotes, the form the reader in
  // the next test undoes.
  series.station.id = "a\"b";
  EXPECT_EQ(stations_table_line(3, series), "3,\"a\"\"b\",,,,,TEMP,degrees F\n");
}

// stations.csv read back (archive_text.cpp), as peryeardim --table joins it.
TEST(ArchiveText, StationIdsReadBackFromTheTable) {
  ArchiveStations ids;
  // The text mixes line ends, has an empty line between the rows and leaves fields empty. An empty
  // number is read as NaN, an empty unit as empty text.
  ASSERT_FALSE(
      read_archive_stations("number,id,name,latitude,longitude,elevation,element,unit\r\n"
                            "1,USW00094728,\"NEW YORK, NY\",40.7,-74,,TMAX,degrees C\n\n"
                            "2,\"A \"\"B\"\"\",x,,,,TMAX,\n",
                            "stations.csv", ids));
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids.at(1).id, "USW00094728");
  EXPECT_EQ(ids.at(1).name, "NEW YORK, NY");
  EXPECT_EQ(ids.at(1).latitude, 40.7);
  EXPECT_EQ(ids.at(1).longitude, -74);
  EXPECT_TRUE(std::isnan(ids.at(1).elevation));
  EXPECT_EQ(ids.at(1).element, "TMAX");
  EXPECT_EQ(ids.at(1).unit, "degrees C");
  EXPECT_EQ(ids.at(2).unit, "");
  EXPECT_EQ(ids.at(2).id, "A \"B\"");
  EXPECT_TRUE(std::isnan(ids.at(2).latitude));
  const struct {
    std::string text, error;
  } bad[] = {{"1,X\nsecond,Y\n", "stations.csv:2: not a row of number,id,name,..."},
             {"1\n", "stations.csv:1: not a row of number,id,name,..."},
             {"1,\"X\n", "stations.csv:1: "},
             {"1,X,name,north,2,3,TMAX,C\n", "stations.csv:1: not a row of number,id,name,..."}};
  for (const auto& c : bad) {
    const std::optional<Error> error = read_archive_stations(c.text, "stations.csv", ids);
    // ASSERT and not EXPECT, because the next line dereferences the error.
    ASSERT_TRUE(error) << c.text;
    // Only the start is compared, since for the unclosed quote the case gives no more than the
    // file and line and leaves the wording after them open.
    EXPECT_TRUE(describe(*error).starts_with(c.error)) << describe(*error);
  }
}

TEST(StationFiles, FormatsByNameAndWhatARequestLacks) {
  EXPECT_EQ(station_format("ghcnd-csv"), StationFormat::GhcndCsv);
  EXPECT_FALSE(station_format("GHCND"));
  // One request is reused and only its format changes, so each check shows what that format needs
  // when nothing else is filled in. The messages name command line options, and ECA&D needs none
  // of them.
  FormatRequest request;
  request.format = StationFormat::Gsod;
  EXPECT_EQ(error_text(request_problem(request)),
            "--element=NAME is needed (TEMP, MAX, MIN, PRCP...)");
  request.format = StationFormat::Csv;
  EXPECT_EQ(error_text(request_problem(request)), "--date=COLUMN and --value=COLUMN are needed");
  request.format = StationFormat::Ecad;
  EXPECT_FALSE(request_problem(request));
}

}  // namespace
}  // namespace stationdim
