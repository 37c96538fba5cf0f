/*
 * Maps a dated CSV request onto the shared CSV reader.
 */
#include "stationdim/formats/dated_csv.h"

#include "csv_days.h"

namespace stationdim {

std::optional<Error> read_dated_csv(std::string_view text, const std::string& file,
                                    const DatedCsvRequest& request, FileStations& stations) {
  // The layout members not set here stay empty: no metadata columns, no unit, and an element named
  // after the value column.
  formats::CsvLayout layout;
  layout.id = request.id_column;
  layout.date = request.date_column;
  layout.value = request.value_column;
  layout.delimiter = request.delimiter;
  layout.header = request.header;
  layout.missing_codes = request.missing_codes;
  layout.default_id = request.default_id;
  return formats::read_csv_days(text, file, layout, stations);
}

}  // namespace stationdim
