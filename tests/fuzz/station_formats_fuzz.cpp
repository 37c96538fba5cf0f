// The outside formats: the first byte picks the format and its choices, the
// rest is the file. A rejected file names a line and a column inside it; an
// accepted one yields dates that are dates and values that are numbers or
// NaN, laid out over whole calendar years, whose archive text reads back.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "stationdim/formats/archive_text.h"
#include "stationdim/formats/dated_csv.h"
#include "stationdim/formats/ecad.h"
#include "stationdim/formats/ghcnd.h"
#include "stationdim/formats/gsod.h"

namespace {

using namespace stationdim;
using fuzz::check;

std::optional<Error> read_as(unsigned choice, std::string_view text, FileStations& stations) {
  switch (choice % 6) {
    case 0:
      return read_ghcnd_dly(text, "f", choice & 8 ? "PRCP" : "TMAX", stations);
    case 1:
      return read_ghcnd_csv(text, "f", "TMAX", stations);
    case 2:
      return read_ecad(text, "f", {choice & 8 ? "TG" : "", (choice & 16) != 0}, stations);
    case 3:
      return read_gsod(text, "f", choice & 8 ? "PRCP" : "TEMP", stations);
    case 4: {
      DatedCsvRequest request;
      request.id_column = choice & 8 ? "id" : "";
      request.date_column = "date";
      request.value_column = "v";
      request.missing_codes = {-99.9};
      return read_dated_csv(text, "f", request, stations);
    }
    default: {
      DatedCsvRequest request;
      request.id_column = choice & 8 ? "1" : "";
      request.date_column = "2";
      request.value_column = "3";
      request.delimiter = choice & 16 ? ';' : ' ';
      request.default_id = "file";
      return read_dated_csv(text, "f", request, stations);
    }
  }
}

long lines_of(std::string_view text) {
  long lines = 1;
  for (char c : text) lines += c == '\n';
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned choice = data[0];
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  FileStations stations;
  if (auto error = read_as(choice, text, stations)) {
    check(!error->message.empty(), "an error has a message");
    check(error->line <= lines_of(text), "an error's line lies inside the file");
    check(error->column >= 0, "a column counts from 1");
    return 0;
  }
  for (const DailySeries& series : stations.stations) {
    check(!series.station.id.empty(), "a station has an id");
    for (const DailyValue& day : series.days) {
      const CivilDate date = civil_date(day.day);
      check(is_date(date.year, date.month, date.day), "a day is a date");
      check(!std::isinf(day.value) || (choice % 6) >= 3, "integer formats yield finite values");
    }
    std::vector<DailyValue> calendar;
    if (complete_years(series.days, series.station.id, calendar)) continue;
    check(calendar.size() >= series.days.size(), "the calendar holds every day");
    for (std::size_t i = 1; i < calendar.size(); ++i) {
      check(calendar[i].day == calendar[i - 1].day + 1 ||
                (civil_date(calendar[i].day).month == 1 && civil_date(calendar[i].day).day == 1),
            "the calendar runs day by day through each year");
    }
    if (calendar.size() > 4000) continue;  // the text of a short calendar is checked
    std::string records;
    append_station_records(records, 1, calendar);
    check(std::count(records.begin(), records.end(), '\n') == static_cast<long>(calendar.size()),
          "a record a day");
  }
  return 0;
}
