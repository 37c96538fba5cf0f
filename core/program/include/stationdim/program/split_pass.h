// The first pass over one large record file in several threads at once.
//
// The file is cut into stretches of whole lines, a few a thread, which the
// threads take in turn, and each stretch is read as a text of its own.
// Joined in file order, the stretches' year runs and kept values are the
// whole file's exactly when each stretch holds whole records and there is
// nothing to say about any of them: no error, no warning, no byte 0x1A, and
// the file of the same size after. Anything else gives up, and the caller
// reads the file from its beginning in one thread, which says all there is
// to say, as it would have without the stretches. So the results and
// messages are the same either way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "stationdim/program/disk.h"
#include "stationdim/station_records.h"

namespace stationdim {

// The year runs and kept values (`kept`, as it asks: as doubles, with or
// without dates, or compact) of the `size` bytes of the record file `name`,
// open at `descriptor`, read in stretches by `threads` threads at most, one
// of them this thread. Compact, each stretch keeps at most the share of
// `kept.budget` that its bytes are of the file's: where one would keep
// more, the runs stand and the values are given up (`kept.abandoned`), for
// a second read to give. False when it gives up, which is no failure:
// `runs` and `kept` are then read again in one thread, which says whatever
// there is to say.
bool split_year_runs(Disk& disk, int descriptor, std::uintmax_t size, const std::string& name,
                     unsigned threads, std::vector<YearRun>& runs, KeptRecords& kept);

}  // namespace stationdim
