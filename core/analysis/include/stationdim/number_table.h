// A result file of the suite read back as a table: every line that is not
// blank holds exactly `columns` numbers (a per-year file has 2, the summary of
// dimsummary 6, that of yearavgdim 4).
//
// A malformed number, and a line of more or fewer numbers, are errors naming
// their line.
#pragma once

#include <optional>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/token_reader.h"

namespace stationdim {

// Appends the numbers of `text`, row after row, to `cells`.
std::optional<Error> read_number_table(TokenReader& text, int columns, std::vector<double>& cells);

}  // namespace stationdim
