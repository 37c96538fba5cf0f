// One series as text, for the estimator on its own: the white-space separated
// numbers of a text in order, or the F-th field of every line of it.
//
// Every sample must be a finite number; a field that is not a number, a
// non-finite sample, and (by field) a line without its F-th field are errors
// naming their line.
#pragma once

#include <optional>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/token_reader.h"

namespace stationdim {

// Appends every number of `text` to `series`.
std::optional<Error> read_series(TokenReader& text, std::vector<double>& series);

// Appends the `field`-th field (from 1) of every line of `text` to `series`;
// the other fields may be anything.
std::optional<Error> read_series_field(TokenReader& text, int field, std::vector<double>& series);

}  // namespace stationdim
