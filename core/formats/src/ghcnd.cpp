/*
 * Reads GHCN-Daily's observations from fixed-width .dly lines, each a station's month of one
 * element, or from CSV lines of one day each, and reads its station list. Both observation readers
 * pass through read_lines, which finds the element's unit once, skips blank lines and hands the
 * rest to the layout's own line reader. The line readers note the element of each line they accept
 * so far, but keep days only for the one requested. A malformed line ends the reading with an
 * error, while a value on a day its month does not have gives a warning.
 */
#include "stationdim/formats/ghcnd.h"

#include <vector>

#include "station_table.h"
#include "stationdim/number_text.h"
#include "text_fields.h"

namespace stationdim {
namespace {

using formats::error_at;
using formats::quoted;
using formats::whole_number;

// The 21 characters before day 1 and 31 days of 8 each: 21 + 248 = 269.
constexpr std::size_t DlyWidth = 269;
constexpr std::size_t FirstDay = 21;  // where day 1's value begins, from 0
// Five characters for the value, then three flags, the middle one for quality.
constexpr std::size_t DayWidth = 8;

struct KnownElement {
  std::string_view prefix;  // the element, or the start of a family of them
  ElementUnit unit;
};

// From the archive's documentation of its elements.
constexpr KnownElement KnownElements[] = {
    {"TMAX", {"degrees C", 10}},
    {"TMIN", {"degrees C", 10}},
    {"TAVG", {"degrees C", 10}},
    {"TOBS", {"degrees C", 10}},
    {"MNPN", {"degrees C", 10}},
    {"MXPN", {"degrees C", 10}},
    {"MDTN", {"degrees C", 10}},
    {"MDTX", {"degrees C", 10}},
    {"PRCP", {"mm", 10}},
    {"EVAP", {"mm", 10}},
    {"MDEV", {"mm", 10}},
    {"MDPR", {"mm", 10}},
    {"WESD", {"mm", 10}},
    {"WESF", {"mm", 10}},
    {"THIC", {"mm", 10}},
    {"SNOW", {"mm", 1}},
    {"SNWD", {"mm", 1}},
    {"MDSF", {"mm", 1}},
    {"AWND", {"m/s", 10}},
    {"WSF", {"m/s", 10}},
    {"AWDR", {"degrees", 1}},
    {"WDF", {"degrees", 1}},
    {"TSUN", {"minutes", 1}},
    {"PSUN", {"percent", 1}},
    {"ACMC", {"percent", 1}},
    {"ACMH", {"percent", 1}},
    {"ACSC", {"percent", 1}},
    {"ACSH", {"percent", 1}},
    // Families of soil temperatures (SN32, SX53...), after SNOW and SNWD.
    {"SN", {"degrees C", 10}},
    {"SX", {"degrees C", 10}},
};

// Where a line stands, and how the values of its element scale.
struct DayReading {
  // A reference, so the name must outlive the reading; read_lines makes a new DayReading for each
  // line.
  const std::string& file;
  long line;
  ElementUnit unit;  // of the element read, found once a file
};

// Checks the whole line even when its element is not the one wanted, so a damaged line is reported
// whatever was asked for. Positions in the code count from 0 and columns in the errors from 1.
std::optional<Error> read_dly_line(std::string_view line, const DayReading& at,
                                   std::string_view element, formats::StationTable& table,
                                   FileStations& stations) {
  std::vector<Error>& warnings = stations.warnings;
  auto field = [&](std::size_t from, std::size_t size) { return line.substr(from, size); };
  // The fixed positions are within the line only once this has passed, so it must come before the
  // first use of `field`.
  if (line.size() < DlyWidth) {
    return error_at(
        at.file, at.line, static_cast<long>(line.size()) + 1,
        "line of " + std::to_string(line.size()) + " characters cut short: a .dly line has 269");
  }
  // Trailing blanks are accepted; any other text past the last day is an error.
  if (!formats::trim(line.substr(DlyWidth)).empty()) {
    return error_at(at.file, at.line, static_cast<long>(DlyWidth) + 1,
                    "text after the 31st day: a .dly line has 269 characters");
  }
  const formats::WholeNumber year = whole_number(field(11, 4));
  if (!year || *year < 1 || *year > 9999) {
    return error_at(at.file, at.line, 12, "malformed year " + quoted(field(11, 4)));
  }
  const formats::WholeNumber month = whole_number(field(15, 2));
  if (!month || *month < 1 || *month > 12) {
    return error_at(at.file, at.line, 16, "malformed month " + quoted(field(15, 2)));
  }
  const std::string_view id = formats::trim(field(0, 11));
  if (id.empty()) return error_at(at.file, at.line, 1, "no station id");
  // Comes before the test for the wanted element, so that the file's other elements are recorded
  // as well.
  stations.note_element(formats::trim(field(17, 4)));
  // Compares all four characters untrimmed, so a shorter request matches only if it is padded with
  // blanks.
  const bool wanted = field(17, 4) == element;
  DailySeries* series = nullptr;
  for (int day = 1; day <= 31; ++day) {
    // Day 1 begins at 21, day 2 at 29 and day 31 at 261, whose last character is at 268, the end
    // of the line.
    const std::size_t from = FirstDay + DayWidth * static_cast<std::size_t>(day - 1);
    const formats::WholeNumber stored = whole_number(field(from, 5));
    if (!stored) {
      return error_at(
          at.file, at.line, static_cast<long>(from) + 1,
          "malformed value " + quoted(field(from, 5)) + " of day " + std::to_string(day));
    }
    if (!wanted) continue;
    const int y = static_cast<int>(*year);
    const int m = static_cast<int>(*month);
    // Every line has 31 slots, so in a February those of days 30 and 31 are no dates. The missing
    // code there is passed over in silence; any other value is dropped with a warning.
    if (!is_date(y, m, day)) {
      if (*stored != formats::MissingCode) {
        warnings.push_back(error_at(at.file, at.line, static_cast<long>(from) + 1,
                                    "day " + std::to_string(day) + " of " +
                                        date_text({y, m, 1}).substr(0, 7) +
                                        " is no date: its value is left out"));
      }
      continue;
    }
    // The station is looked up at the first real day and the pointer kept for the rest of the
    // line, which belongs to one station. A line of another element therefore adds no station.
    if (series == nullptr) series = &table.station(id, element, at.unit.unit);
    // The quality flag stands six characters after the slot's start, and anything but a blank
    // means a failed check. The day is still added, but as missing.
    const bool failed = line[from + 6] != ' ';
    series->days.push_back(
        {day_number({y, m, day}),
         formats::day_value(*stored, at.unit.divisor, failed || *stored == formats::MissingCode)});
  }
  return std::nullopt;
}

std::optional<Error> read_csv_line(std::string_view line, const DayReading& at,
                                   std::string_view element, formats::StationTable& table,
                                   std::vector<formats::Field>& fields, FileStations& stations) {
  if (auto error = formats::split_fields(line, ',', fields)) {
    return error_at(at.file, at.line, 1, *error);
  }
  // The eighth field, the time of observation, may be left out. The test also makes the fixed
  // positions up to 5 used below valid.
  if (fields.size() < 7 || fields.size() > 8) {
    return error_at(at.file, at.line, 1,
                    std::to_string(fields.size()) +
                        " fields: a GHCN-Daily CSV line has 7 or 8 (ID,DATE,ELEMENT,VALUE,"
                        "MFLAG,QFLAG,SFLAG[,OBS-TIME])");
  }
  const std::optional<CivilDate> date = formats::compact_date(fields[1].text);
  if (!date) {
    return error_at(at.file, at.line, fields[1].column,
                    "malformed date " + quoted(fields[1].text) + ": YYYYMMDD wanted");
  }
  const formats::WholeNumber stored = whole_number(fields[3].text);
  if (!stored) {
    return error_at(at.file, at.line, fields[3].column,
                    "malformed value " + quoted(fields[3].text));
  }
  if (fields[0].text.empty()) return error_at(at.file, at.line, 1, "no station id");
  stations.note_element(fields[2].text);
  // Only after the date, value and id have been checked, so a malformed line of another element is
  // still an error.
  if (fields[2].text != element) return std::nullopt;
  // The same rule as in a .dly line: a quality flag turns the value into a missing one and the day
  // stays in the series.
  const bool failed = !fields[5].text.empty();
  DailySeries& series = table.station(fields[0].text, element, at.unit.unit);
  series.days.push_back(
      {day_number(*date),
       formats::day_value(*stored, at.unit.divisor, failed || *stored == formats::MissingCode)});
  return std::nullopt;
}

// `read_line` is called with each line that is not blank and its DayReading; the first error it
// returns ends the reading and is passed on.
template <typename ReadLine>
std::optional<Error> read_lines(std::string_view text, const std::string& file,
                                std::string_view element, ReadLine&& read_line) {
  formats::TextLines lines(text);
  const ElementUnit unit = ghcnd_unit(element);
  std::string_view line;
  while (lines.next(line)) {
    if (formats::trim(line).empty()) continue;
    const DayReading at{file, lines.number(), unit};
    if (auto error = read_line(line, at)) return error;
  }
  return std::nullopt;
}

}  // namespace

ElementUnit ghcnd_unit(std::string_view element) {
  for (const KnownElement& known : KnownElements) {
    // The first prefix that fits wins, so a longer one must stand before a shorter one it begins
    // with: SNWD finds its own entry in mm before SN, which would make it a temperature in tenths.
    // A family needs one entry, so WSF2 takes that of WSF.
    if (element.starts_with(known.prefix)) return known.unit;
  }
  return {};
}

std::optional<Error> read_ghcnd_dly(std::string_view text, const std::string& file,
                                    std::string_view element, FileStations& stations) {
  formats::StationTable table(stations);
  return read_lines(text, file, element, [&](std::string_view line, const DayReading& at) {
    return read_dly_line(line, at, element, table, stations);
  });
}

std::optional<Error> read_ghcnd_csv(std::string_view text, const std::string& file,
                                    std::string_view element, FileStations& stations) {
  formats::StationTable table(stations);
  // Kept outside the lambda so that the lines share one vector and its storage.
  std::vector<formats::Field> fields;
  return read_lines(text, file, element, [&](std::string_view line, const DayReading& at) {
    return read_csv_line(line, at, element, table, fields, stations);
  });
}

std::optional<Error> read_ghcnd_stations(std::string_view text, const std::string& file,
                                         std::map<std::string, StationMetadata>& stations) {
  formats::TextLines lines(text);
  std::string_view line;
  while (lines.next(line)) {
    if (formats::trim(line).empty()) continue;
    // The elevation ends at 31 + 6 = 37, so a line of this length holds all the required cells.
    // The name, from position 41, may be absent.
    if (line.size() < 37) {
      return error_at(file, lines.number(), static_cast<long>(line.size()) + 1,
                      "line cut short: a station line holds at least the id, latitude, longitude "
                      "and elevation (37 characters)");
    }
    StationMetadata station;
    station.id = std::string(formats::trim(line.substr(0, 11)));
    struct Coordinate {
      std::size_t from, size;
      double* value;
      std::string_view what;
    };
    // Start and width of each cell, with a pointer to the member it fills, so that one loop can
    // read all three. The separators at 11, 20 and 30 are not looked at.
    const Coordinate coordinates[] = {{12, 8, &station.latitude, "latitude"},
                                      {21, 9, &station.longitude, "longitude"},
                                      {31, 6, &station.elevation, "elevation"}};
    for (const Coordinate& c : coordinates) {
      const std::string_view cell = formats::trim(line.substr(c.from, c.size));
      std::optional<double> value = parse_number(cell);
      if (!value) {
        return error_at(file, lines.number(), static_cast<long>(c.from) + 1,
                        "malformed " + std::string(c.what) + " " + quoted(cell));
      }
      *c.value = *value;
    }
    // The station list writes -999.9 for an elevation that is not known.
    if (station.elevation == -999.9) station.elevation = Unknown;
    if (line.size() > 41) station.name = std::string(formats::trim(line.substr(41, 30)));
    // The map copies the id as its key before the assignment moves the station's strings away. A
    // later line with the same id replaces the earlier one.
    stations[station.id] = std::move(station);
  }
  return std::nullopt;
}

}  // namespace stationdim
