// One series as text, for the estimator on its own: the white-space separated
// numbers of a text in order, or the F-th field of every line of it.
//
// Every sample must be a finite number; a field that is not a number, a
// non-finite sample, and (by field) a line without its F-th field are errors
// naming their line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stationdim/error.h"
#include "stationdim/token_reader.h"

namespace stationdim {

// Appends every number of `text` to `series`.
std::optional<Error> read_series(TokenReader& text, std::vector<double>& series);

// Appends the `field`-th field (from 1) of every line of `text` to `series`;
// the other fields may be anything.
std::optional<Error> read_series_field(TokenReader& text, int field, std::vector<double>& series);

// How a series stands in a text of lines, for CSV files and the like: each
// line's cells split at `delimiter` (at white space when 0), the first line a
// header of column names when `header`, and the cells of `field` taken (from
// 1; every cell when 0), or of the column `field_name` of the header. Around a
// delimited cell, blanks are dropped, and a cell in double quotes is its text
// ("" for a quote). A byte 0x1A ends the text, and a CR before a line feed
// belongs to the line end.
//
// A cell that is empty, NaN or equal to one of `missing_codes` is missing: an
// error naming its line and field, left out of the series with
// `drop_missing`, or kept in its place as a gap (NaN) with `gaps`. A cell that is not a number, an
// infinity and a line without the field are errors naming their line.
struct SeriesLayout {
  char delimiter = 0;
  bool header = false;
  int field = 0;
  std::string field_name;
  std::vector<double> missing_codes;
  bool drop_missing = false;
  bool gaps = false;
};

// Appends the series of `text` laid out as `layout` says; `name` for errors.
std::optional<Error> read_series_lines(std::string_view text, const std::string& name,
                                       const SeriesLayout& layout, std::vector<double>& series);

}  // namespace stationdim
