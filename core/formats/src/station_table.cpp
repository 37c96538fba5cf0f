/*
 * Finds or adds a station's series by id, indexing positions rather than addresses because growth
 * may move the series; use a returned reference only until another station is added.
 */
#include "station_table.h"

namespace stationdim::formats {

DailySeries& StationTable::station(std::string_view id, std::string_view element,
                                   std::string_view unit) {
  auto [found, added] = index_.try_emplace(std::string(id), file_.stations.size());
  if (added) {
    DailySeries series;
    series.station.id = std::string(id);
    series.element = std::string(element);
    series.unit = std::string(unit);
    file_.stations.push_back(std::move(series));
  }
  return file_.stations[found->second];
}

}  // namespace stationdim::formats
