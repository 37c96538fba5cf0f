/*
 * Writes the archive's records and its station, year and summary tables as text, and reads the
 * station table back. Lines are built by appending to one string: numbers go through the number
 * helpers, and names and ids through append_field, which quotes a text that would break a row.
 * read_archive_stations takes cells by position, so its order and that of stations_table_line must
 * change together. The year and summary tables are only written here, and each header function
 * must name the columns in the order its line function fills them.
 */
#include "stationdim/formats/archive_text.h"

#include <charconv>
#include <cmath>

#include "stationdim/number_text.h"
#include "text_fields.h"

namespace stationdim {
namespace {

void append_integer(std::string& out, long value) { out += std::to_string(value); }

// A CSV field, quoted where it must be.
void append_field(std::string& out, std::string_view text) {
  // Only a comma, a quote or a line break calls for quotes. Inside them each quote is doubled, so
  // the text A "B", C is written as "A ""B"", C".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// An unknown number leaves its cell empty instead of writing "nan". read_archive_stations accepts
// such a cell and leaves the field as it was.
void append_known(std::string& out, double value) {
  if (!std::isnan(value)) append_shortest(out, value);
}

}  // namespace

void append_shortest(std::string& out, double value) {
  char text[32];
  // Without a precision, to_chars writes the fewest digits that read back as the same double,
  // whatever the locale: 12.3 stays 12.3. It adds no closing zero, so the text is appended by its
  // end pointer.
  auto [end, error] = std::to_chars(text, text + sizeof text, value);
  (void)error;  // 32 characters hold every double
  out.append(text, end);
}

void append_station_records(std::string& out, long number, std::span<const DailyValue> calendar) {
  // One line for each entry, in the order given. Nothing is sorted or filled in here, so a
  // calendar without gaps must come from the caller, as complete_years makes it.
  for (const DailyValue& day : calendar) {
    const CivilDate date = civil_date(day.day);
    append_integer(out, number);
    out += ' ';
    append_integer(out, date.year);
    out += ' ';
    append_integer(out, date.month);
    out += ' ';
    append_integer(out, date.day);
    out += " 0 0 0 ";
    // The test is for finite values, so an infinity as well as a NaN is written as
    // ArchiveMissingValue.
    append_shortest(out, std::isfinite(day.value) ? day.value : ArchiveMissingValue);
    out += " 0 0 0 0 0 0\n";
  }
}

std::string station_list_line(long number, const StationMetadata& station) {
  // The coordinates count only as a pair: a station at latitude 56.8 with no longitude is written
  // as 0 0, not as 56.8 0.
  const bool placed = !std::isnan(station.latitude) && !std::isnan(station.longitude);
  std::string line;
  append_integer(line, number);
  line += ' ';
  append_shortest(line, placed ? station.latitude : 0.0);
  line += ' ';
  append_shortest(line, placed ? station.longitude : 0.0);
  line += '\n';
  return line;
}

std::string_view stations_table_header() {
  return "number,id,name,latitude,longitude,elevation,element,unit\n";
}

std::string stations_table_line(long number, const DailySeries& series) {
  std::string line;
  append_integer(line, number);
  line += ',';
  append_field(line, series.station.id);
  line += ',';
  append_field(line, series.station.name);
  line += ',';
  append_known(line, series.station.latitude);
  line += ',';
  append_known(line, series.station.longitude);
  line += ',';
  append_known(line, series.station.elevation);
  line += ',';
  append_field(line, series.element);
  line += ',';
  append_field(line, series.unit);
  line += '\n';
  return line;
}

}  // namespace stationdim

namespace stationdim {

std::optional<Error> read_archive_stations(std::string_view text, const std::string& name,
                                           ArchiveStations& stations) {
  formats::TextLines lines(text);
  std::vector<formats::Field> fields;
  // An empty cell is unknown; any other must be a number.
  auto known = [](const std::string& cell, double& value) {
    // Returning before the assignment keeps the field's default, and the row still counts as read.
    if (cell.empty()) return true;
    const std::optional<double> number = parse_number(cell);
    if (number) value = *number;
    return number.has_value();
  };
  for (std::string_view line; lines.next(line);) {
    if (formats::trim(line).empty()) continue;
    std::optional<std::string> problem = formats::split_fields(line, ',', fields);
    // The header line names the columns.
    if (!problem && lines.number() == 1 && !fields.empty() && fields[0].text == "number") continue;
    std::optional<double> number;
    ArchiveStation station;
    // The order of the tests matters: fields is looked at only when the split went well and at
    // least two cells are there. The assignment in the last test keeps the number for the key
    // below.
    bool read = !problem && fields.size() >= 2 && (number = parse_number(fields[0].text));
    if (read) {
      station.id = fields[1].text;
      if (fields.size() > 2) station.name = fields[2].text;
      // The coordinates are read as a group of three: a row of fewer than six cells is accepted
      // and keeps the defaults for all of them. Element and unit are each optional after that.
      read = fields.size() < 6 ||
             (known(fields[3].text, station.latitude) && known(fields[4].text, station.longitude) &&
              known(fields[5].text, station.elevation));
      if (fields.size() > 6) station.element = fields[6].text;
      if (fields.size() > 7) station.unit = fields[7].text;
    }
    if (!read) {
      return Error{name, lines.number(),
                   problem ? *problem : std::string("not a row of number,id,name,...")};
    }
    // The number is the key, so a later row with the same number replaces the earlier one.
    stations[*number] = std::move(station);
  }
  return std::nullopt;
}

std::string_view year_table_header() {
  return "station,id,year,dimension,stderr,r2,valid,records,kmax\n";
}

std::string year_table_line(const YearTableRow& row) {
  std::string line;
  append_number(line, row.station);
  line += ',';
  append_field(line, row.id);
  line += ',';
  append_number(line, row.year);
  // These go out without the empty-cell rule of append_known, so a NaN here appears as "nan".
  for (double value : {row.fit.slope, row.fit.slope_error, row.fit.r_squared}) {
    line += ',';
    append_shortest(line, value);
  }
  line += ',' + std::to_string(row.valid) + ',' + std::to_string(row.records) + ',' +
          std::to_string(row.kmax) + '\n';
  return line;
}

// `trend` must agree with the rows: summary_table_line adds its five trend cells only when
// row.trend is set, and otherwise the header and the rows differ in width.
std::string summary_table_header(bool trend) {
  return std::string("station,id,name,latitude,longitude,years,mean,min,max") +
         (trend ? ",slope_per_decade,slope_low,slope_high,p_value,trend_years" : "") + "\n";
}

std::string summary_table_line(const SummaryTableRow& row) {
  std::string line;
  append_number(line, row.station);
  // Stands in for a station without metadata, so that the row keeps all its columns. It must
  // outlive `known`, which may refer to it.
  const StationMetadata none;
  const StationMetadata& known = row.known != nullptr ? *row.known : none;
  line += ',';
  append_field(line, known.id);
  line += ',';
  append_field(line, known.name);
  line += ',';
  append_known(line, known.latitude);
  line += ',';
  append_known(line, known.longitude);
  line += ',' + std::to_string(row.years);
  for (double value : {row.mean, row.minimum, row.maximum}) {
    line += ',';
    append_shortest(line, value);
  }
  if (row.trend != nullptr) {
    for (double value : {row.trend->slope_per_decade, row.trend->slope_low, row.trend->slope_high,
                         row.trend->p_value}) {
      line += ',';
      append_shortest(line, value);
    }
    line += ',' + std::to_string(row.trend->years);
  }
  return line + '\n';
}

}  // namespace stationdim
