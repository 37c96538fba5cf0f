/*
 * Reads ECA&D's text files: the daily series, free text followed by comma-separated rows, and the
 * station list. read_ecad gathers lines until one begins with STAID or SOUID; that line settles
 * the columns for the whole file, and the gathered ones give the unit and the station's name. Each
 * later row has its date, value and quality code checked before its day joins the station's
 * series. read_ecad_stations waits for the same kind of line but then takes its cells by fixed
 * position. Either reader stops at the first malformed row and returns an error that names its
 * line.
 */
#include "stationdim/formats/ecad.h"

#include <vector>

#include "station_table.h"
#include "stationdim/number_text.h"
#include "text_fields.h"

namespace stationdim {
namespace {

using formats::error_at;
using formats::quoted;
using formats::trim;

// Positions within a row, counted from 0 and settled once from the column line. `quality` has a
// meaning only when has_quality is set. `count` is the header's width: a row may have more fields
// but not fewer.
struct Columns {
  std::size_t station = 0;
  std::size_t date = 0;
  std::size_t value = 0;
  std::size_t quality = 0;
  std::size_t count = 0;
  std::string element;
  bool has_quality = false;
};

// Changes only the letters a to z, whatever the locale, so that names can be compared without
// regard to case.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The columns of the header line `fields`; an error message when a needed one
// is missing.
std::optional<std::string> find_columns(const std::vector<formats::Field>& fields,
                                        const EcadRequest& request, Columns& columns) {
  std::optional<std::size_t> station, source, date, value, quality;
  const std::string wanted = upper(request.element);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::string name = upper(fields[i].text);
    if (name == "STAID") station = i;
    if (name == "SOUID") source = i;
    if (name == "DATE") date = i;
    // With no element asked for, the first column after DATE is the value: in
    // STAID,SOUID,DATE,TG,Q_TG that is TG, at 3. DATE itself does not match, because `date` was
    // set to this same position just above.
    if (!wanted.empty() ? name == wanted : (date && !value && i > *date)) value = i;
  }
  if (!date) return "the header names no DATE column";
  if (!value) {
    return wanted.empty() ? "the header names no value column after DATE"
                          : "the header names no column " + request.element;
  }
  // Takes the header's spelling, not the request's, so a request for "tg" still gives a series
  // named "TG".
  columns.element = fields[*value].text;
  // A second pass is needed because the quality column's name, such as Q_TG, is known only once
  // the value column is.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (upper(fields[i].text) == "Q_" + upper(columns.element)) quality = i;
  }
  // STAID wins when both are present; SOUID identifies the station only where there is no STAID.
  if (!station) station = source;
  if (!station) return "the header names no STAID or SOUID column";
  columns.station = *station;
  columns.date = *date;
  columns.value = *value;
  columns.has_quality = quality.has_value();
  columns.quality = quality.value_or(0);
  columns.count = fields.size();
  return std::nullopt;
}

// ECA&D's daily elements in the units its documentation gives them, for a
// header that does not say (the divisor turns tenths into whole units).
struct EcadElement {
  std::string_view code;
  int divisor;
  std::string_view unit;
};
// Asked only when the header gives no unit. The codes must stay in upper case, since
// documented_unit changes only the case of the element it looks up.
constexpr EcadElement EcadElements[] = {
    {"TG", 10, "degrees C"}, {"TN", 10, "degrees C"}, {"TX", 10, "degrees C"}, {"RR", 10, "mm"},
    {"PP", 10, "hPa"},       {"SS", 10, "hours"},     {"FG", 10, "m/s"},       {"FX", 10, "m/s"},
    {"HU", 1, "%"},          {"DD", 1, "degrees"},    {"SD", 1, "cm"},         {"CC", 1, "oktas"},
    {"QQ", 1, "W/m2"},
};

// The unit of `element` by its code; false for a code not documented.
bool documented_unit(std::string_view element, std::string& unit, int& divisor) {
  for (const EcadElement& known : EcadElements) {
    if (known.code != upper(element)) continue;
    unit = std::string(known.unit);
    divisor = known.divisor;
    return true;
  }
  return false;
}

// From the header's lines: the unit of `element` and its divisor; false when
// no line gives it.
bool find_unit(const std::vector<std::string_view>& header, std::string_view element,
               std::string& unit, int& divisor) {
  // Still 1 when no line gives a unit, which read_ecad relies on to keep the values of an
  // undocumented element as written.
  divisor = 1;
  for (std::string_view line : header) {
    // "24-28 TG   : mean temperature in 0.1 &#176;C"
    const std::size_t colon = line.find(':');
    // A description line has its dash at position 2 and the column's name from position 5 up to
    // the colon. The size test keeps the substr at 5 within the line.
    if (colon == std::string_view::npos || line.size() < 6 || line[2] != '-') continue;
    if (upper(trim(line.substr(5, colon - 5))) != upper(element)) continue;
    // The last " in " is taken, so the words of the description may contain one too. One that
    // stands only before the colon gives no unit.
    const std::size_t in = line.rfind(" in ");
    if (in == std::string_view::npos || in < colon) return false;
    std::string_view text = trim(line.substr(in + 4));
    // For "0.1 &#176;C" the divisor becomes 10 and the unit "degrees C", so a stored 123 means
    // 12.3.
    if (text.starts_with("0.1 ")) {
      divisor = 10;
      text = trim(text.substr(4));
    }
    unit.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text.substr(i).starts_with("&#176;")) {
        unit += "degrees ";
        // The entity has six characters: five are skipped here and the sixth by the loop's own
        // step.
        i += 5;
      } else {
        unit += text[i];
      }
    }
    return true;
  }
  return false;
}

// "This is the blended series of station VAEXJOE, SWEDEN (STAID: 1)".
std::string find_name(const std::vector<std::string_view>& header) {
  constexpr std::string_view Lead = "series of station ";
  for (std::string_view line : header) {
    const std::size_t at = line.find(Lead);
    if (at == std::string_view::npos) continue;
    std::string_view name = line.substr(at + Lead.size());
    // Cuts at the last " (", so a bracket within the name itself is kept. Without any, rfind gives
    // npos and the whole rest of the line is the name.
    name = name.substr(0, name.rfind(" ("));
    return std::string(trim(name));
  }
  return {};
}

}  // namespace

std::optional<Error> read_ecad(std::string_view text, const std::string& file,
                               const EcadRequest& request, FileStations& stations) {
  formats::TextLines lines(text);
  std::vector<std::string_view> header;
  std::vector<formats::Field> fields;
  std::string_view line;
  Columns columns;
  for (;;) {
    if (!lines.next(line)) {
      return Error{file, 0, "no header line naming the columns (STAID, SOUID, DATE, ...)"};
    }
    const std::string_view body = trim(line);
    if (body.starts_with("STAID") || body.starts_with("SOUID")) {
      if (auto error = formats::split_fields(line, ',', fields)) {
        return error_at(file, lines.number(), 1, *error);
      }
      if (auto error = find_columns(fields, request, columns)) {
        return error_at(file, lines.number(), 1, *error);
      }
      break;
    }
    // These are views into `text`, not copies; the unit and the name taken from them later are
    // strings of their own.
    header.push_back(line);
  }
  std::string unit;
  int divisor = 1;
  // The header's own unit goes first and the table is asked only if that fails. When both fail,
  // the file is still read and the caller gets a warning.
  if (!find_unit(header, columns.element, unit, divisor) &&
      !documented_unit(columns.element, unit, divisor)) {
    stations.warnings.push_back(Error{file, 0,
                                      "the header gives no unit of " + columns.element +
                                          ", nor is it an element of ECA&D's: values kept as "
                                          "written, with no unit"});
  }
  const std::string name = find_name(header);
  formats::StationTable table(stations);
  while (lines.next(line)) {
    if (trim(line).empty()) continue;
    if (auto error = formats::split_fields(line, ',', fields)) {
      return error_at(file, lines.number(), 1, *error);
    }
    // The row must be as wide as the header before its fields are taken by position below. The
    // error points one past the line's last character.
    if (fields.size() < columns.count) {
      return error_at(file, lines.number(), static_cast<long>(line.size()) + 1,
                      std::to_string(fields.size()) + " fields where the header names " +
                          std::to_string(columns.count));
    }
    const formats::Field& date = fields[columns.date];
    const std::optional<CivilDate> day = formats::compact_date(date.text);
    if (!day) {
      return error_at(file, lines.number(), date.column,
                      "malformed date " + quoted(date.text) + ": YYYYMMDD wanted");
    }
    const formats::Field& value = fields[columns.value];
    const formats::WholeNumber stored = formats::whole_number(value.text);
    if (!stored) {
      return error_at(file, lines.number(), value.column, "malformed value " + quoted(value.text));
    }
    // A file without a quality column keeps 0 for each row, so only the missing code can make its
    // values missing.
    long quality = 0;
    if (columns.has_quality) {
      const formats::Field& code = fields[columns.quality];
      const formats::WholeNumber read = formats::whole_number(code.text);
      if (!read || (*read != 0 && *read != 1 && *read != 9)) {
        return error_at(file, lines.number(), code.column,
                        "malformed quality code " + quoted(code.text) + ": 0, 1 or 9 wanted");
      }
      quality = *read;
    }
    const formats::Field& id = fields[columns.station];
    if (id.text.empty()) return error_at(file, lines.number(), id.column, "no station id");
    // Code 9 makes a value missing whatever the request, code 1 only when suspect values are not
    // to be kept. The missing code in the value itself counts under any quality code.
    const bool missing =
        *stored == formats::MissingCode || quality == 9 || (quality == 1 && !request.keep_suspect);
    DailySeries& series = table.station(id.text, columns.element, unit);
    // The header holds one name for the file, so each station in it gets that name unless it
    // already has one.
    if (series.station.name.empty()) series.station.name = name;
    // A missing day is added too, and days stay in the order of the rows. Neither order nor
    // repeats are checked here; complete_years does that.
    series.days.push_back({day_number(*day), formats::day_value(*stored, divisor, missing)});
  }
  return std::nullopt;
}

namespace {

// "+56:52:00" (or "-003:12:30") as degrees; nothing for any other text.
std::optional<double> degrees_of(std::string_view text) {
  text = trim(text);
  // The sign is set aside and applied to the whole sum, because a zero cannot carry it:
  // "-00:12:30" is -(12/60 + 30/3600), about -0.2083.
  const bool negative = text.starts_with('-');
  if (text.starts_with('+') || negative) text.remove_prefix(1);
  double parts[3] = {0, 0, 0};
  // One to three parts are accepted, and those left out count as 0. "+56:52:00" gives 56 + 52/60,
  // about 56.8667. Text after a third colon stays in `text` and is refused below.
  for (double& part : parts) {
    const std::size_t colon = text.find(':');
    const formats::WholeNumber number = formats::whole_number(text.substr(0, colon));
    if (!number || *number < 0) return std::nullopt;
    part = static_cast<double>(*number);
    if (colon == std::string_view::npos) {
      text = {};
      break;
    }
    text.remove_prefix(colon + 1);
  }
  if (!text.empty() || parts[1] >= 60 || parts[2] >= 60) return std::nullopt;
  const double degrees = parts[0] + parts[1] / 60 + parts[2] / 3600;
  return negative ? -degrees : degrees;
}

}  // namespace

std::optional<Error> read_ecad_stations(std::string_view text, const std::string& file,
                                        std::map<std::string, StationMetadata>& stations) {
  formats::TextLines lines(text);
  std::vector<formats::Field> fields;
  std::string_view line;
  bool rows = false;  // past the line that names the columns
  while (lines.next(line)) {
    const std::string_view body = trim(line);
    // Skips everything up to and including the column line, since `rows` is set by that line and
    // takes effect from the next.
    if (!rows) {
      rows = body.starts_with("STAID") || body.starts_with("SOUID");
      continue;
    }
    if (body.empty()) continue;
    if (auto error = formats::split_fields(line, ',', fields)) {
      return error_at(file, lines.number(), 1, *error);
    }
    const formats::WholeNumber id =
        fields.empty() ? formats::WholeNumber{} : formats::whole_number(fields[0].text);
    std::optional<double> latitude, longitude;
    if (fields.size() >= 6) {
      latitude = degrees_of(fields[3].text);
      longitude = degrees_of(fields[4].text);
    }
    const formats::WholeNumber height =
        fields.size() >= 6 ? formats::whole_number(fields[5].text) : formats::WholeNumber{};
    // A latitude exists only if the row had six fields, so fields[1] can be read below without
    // another test.
    if (!id || !latitude || !longitude || !height) {
      return error_at(file, lines.number(), 1,
                      "not a station line: STAID,STANAME,CN,LAT,LON,HGHT wanted, the "
                      "coordinates as +DD:MM:SS");
    }
    // The key is the number written anew, so leading zeros in the list are dropped. A later line
    // with the same id overwrites the earlier one.
    StationMetadata& station = stations[std::to_string(*id)];
    station.id = std::to_string(*id);
    station.name = std::string(trim(fields[1].text));
    station.latitude = *latitude;
    station.longitude = *longitude;
    station.elevation = static_cast<double>(*height);
  }
  // Only a missing column line is an error; a list with that line and no rows gives no stations
  // and no error.
  if (!rows) return Error{file, 0, "no line naming the columns (STAID,STANAME,CN,LAT,LON,HGHT)"};
  return std::nullopt;
}

}  // namespace stationdim
