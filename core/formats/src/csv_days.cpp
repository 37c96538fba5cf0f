/*
 * Reads a CSV of daily values into one series per station. The column names or numbers of the
 * layout are first resolved to indexes, against the header when there is one; then each line that
 * is not blank is split, checked and added to its station's series as one day. The first malformed
 * line ends the reading with an error that gives its place, and the series filled before it stay
 * in the caller's result.
 */
#include "csv_days.h"

#include <cmath>

#include "station_table.h"
#include "stationdim/number_text.h"
#include "text_fields.h"

namespace stationdim::formats {
namespace {

// Marks a column the layout does not ask for; optional columns must be tested against it before
// they index a line's fields.
constexpr std::size_t NoColumn = static_cast<std::size_t>(-1);

bool is_column_number(std::string_view name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
}

// Where each named column stands; an error message for one that is not there.
struct ColumnIndex {
  std::size_t id = NoColumn, date = NoColumn, value = NoColumn, latitude = NoColumn,
              longitude = NoColumn, elevation = NoColumn, name = NoColumn;
  // One more than the highest index in use: columns 1 and 3 give indexes 0 and 2, so 3 fields. The
  // check against it in read_csv_days is what lets later code index the fields directly.
  std::size_t needed = 0;  // the fields a line must have
};

std::optional<std::string> resolve(std::string_view column, const std::vector<Field>* header,
                                   std::size_t& index) {
  // No column asked for: index keeps its NoColumn, and this is not an error.
  if (column.empty()) return std::nullopt;
  // Digits always mean a position, so a header column named "2020" can be reached only by its
  // number.
  if (is_column_number(column)) {
    const formats::WholeNumber number = whole_number(column);
    if (!number || *number < 1) return "column " + std::string(column) + " does not exist";
    index = static_cast<std::size_t>(*number - 1);
    return std::nullopt;
  }
  if (header != nullptr) {
    for (std::size_t i = 0; i < header->size(); ++i) {
      // The match is exact, case included, and the first of two equal names wins.
      if ((*header)[i].text == column) {
        index = i;
        return std::nullopt;
      }
    }
  }
  return "the header names no column " + quoted(column);
}

std::optional<std::string> resolve_all(const CsvLayout& layout, const std::vector<Field>* header,
                                       ColumnIndex& index) {
  const std::pair<const std::string*, std::size_t*> columns[] = {
      {&layout.id, &index.id},
      {&layout.date, &index.date},
      {&layout.value, &index.value},
      {&layout.latitude, &index.latitude},
      {&layout.longitude, &index.longitude},
      {&layout.elevation, &index.elevation},
      {&layout.name, &index.name}};
  for (auto [name, at] : columns) {
    if (auto error = resolve(*name, header, *at)) return error;
    if (*at != NoColumn) index.needed = std::max(index.needed, *at + 1);
  }
  return std::nullopt;
}

bool names_a_column_by_name(const CsvLayout& layout) {
  for (const std::string* name : {&layout.id, &layout.date, &layout.value, &layout.latitude,
                                  &layout.longitude, &layout.elevation, &layout.name}) {
    if (!name->empty() && !is_column_number(*name)) return true;
  }
  return false;
}

// A metadata number; unknown when its cell is empty.
std::optional<Error> metadata_number(const std::vector<Field>& fields, std::size_t at,
                                     const std::string& file, long line, double& value) {
  // Leaves value as it was, which for new metadata is Unknown.
  if (at == NoColumn || fields[at].text.empty()) return std::nullopt;
  std::optional<double> number = parse_number(fields[at].text);
  if (!number) {
    return error_at(file, line, fields[at].column, "malformed number " + quoted(fields[at].text));
  }
  value = *number;
  return std::nullopt;
}

bool is_missing(double value, const std::vector<double>& codes) {
  // Must come before the codes: NaN equals nothing, so no code could catch it.
  if (!std::isfinite(value)) return true;
  for (double code : codes) {
    if (value == code) return true;
  }
  return false;
}

}  // namespace

std::optional<Error> read_csv_days(std::string_view text, const std::string& file,
                                   const CsvLayout& layout, FileStations& stations) {
  TextLines lines(text);
  std::vector<Field> fields;
  std::vector<Field> header;
  std::string_view line;
  // A column given by name can only be found in a header, so one such name makes the first line a
  // header even without the flag.
  const bool has_header = layout.header || names_a_column_by_name(layout);
  ColumnIndex index;
  if (has_header) {
    while (lines.next(line) && trim(line).empty()) {
    }
    if (lines.number() == 0 || trim(line).empty()) {
      return Error{file, 0, "no header line naming the columns"};
    }
    if (auto error = split_fields(line, layout.delimiter, header)) {
      return error_at(file, lines.number(), 1, *error);
    }
  }
  if (auto error = resolve_all(layout, has_header ? &header : nullptr, index)) {
    return error_at(file, has_header ? lines.number() : 0, 0, *error);
  }
  // The layout's own element comes first, then the header's text for the value column, then the
  // column as requested. Without a header, a value column "3" thus gives the element "3". The size
  // test is needed because a column given by number may lie past the end of the header.
  const std::string element =
      !layout.element.empty()
          ? layout.element
          : (has_header && index.value < header.size() ? header[index.value].text : layout.value);
  StationTable table(stations);
  while (lines.next(line)) {
    if (trim(line).empty()) continue;
    const long number = lines.number();
    if (auto error = split_fields(line, layout.delimiter, fields)) {
      return error_at(file, number, 1, *error);
    }
    // Lines may be longer than needed. The error points one past the line's last character, where
    // the next field should have begun.
    if (fields.size() < index.needed) {
      return error_at(file, number, static_cast<long>(line.size()) + 1,
                      std::to_string(fields.size()) + " fields where " +
                          std::to_string(index.needed) + " are needed");
    }
    // The date and value columns are indexed with no NoColumn test, so the layout must give both.
    const Field& date_field = fields[index.date];
    std::optional<CivilDate> date = iso_date(date_field.text);
    if (!date) {
      return error_at(file, number, date_field.column,
                      "malformed date " + quoted(date_field.text) + ": YYYY-MM-DD wanted");
    }
    const Field& value_field = fields[index.value];
    // A missing value stays NaN but its day is still added below, so that complete_years counts
    // its year and notices a second line for the same date.
    double value = Unknown;
    if (!value_field.text.empty()) {
      std::optional<double> read = parse_number(value_field.text);
      if (!read) {
        return error_at(file, number, value_field.column,
                        "malformed value " + quoted(value_field.text));
      }
      if (!is_missing(*read, layout.missing_codes)) value = *read;
    }
    std::string id = layout.default_id;
    if (index.id != NoColumn) {
      id = fields[index.id].text;
      if (id.empty()) return error_at(file, number, fields[index.id].column, "no station id");
    }
    DailySeries& series = table.station(id, element, layout.unit);
    // Metadata come from the line that brings a station's first day; later lines are not compared
    // with it. This must run before the push_back below, which ends the condition.
    if (series.days.empty()) {
      StationMetadata& station = series.station;
      if (index.name != NoColumn) station.name = fields[index.name].text;
      if (auto error = metadata_number(fields, index.latitude, file, number, station.latitude)) {
        return error;
      }
      if (auto error = metadata_number(fields, index.longitude, file, number, station.longitude)) {
        return error;
      }
      if (auto error = metadata_number(fields, index.elevation, file, number, station.elevation)) {
        return error;
      }
    }
    series.days.push_back({day_number(*date), value});
  }
  return std::nullopt;
}

}  // namespace stationdim::formats
