// Number text: how every number of every file of the suite is read and written.
//
// Reading. A number is an optional sign, then digits with an optional decimal
// point and optional further digits, or a decimal point and digits; then an
// optional exponent (e or E, an optional sign, at least one digit). "nan",
// "inf" and "infinity", in any case and with an optional sign, are numbers too,
// since the suite writes "nan" for an undefined dimension and reads its own
// files back. Anything else ("0x10", "1e", "1.2.3", "12abc", a NUL byte) is
// malformed. Conversion is correctly rounded; a magnitude beyond the range of
// a double reads as ±inf, one below it as 0 or a subnormal, as strtod does.
//
// Writing. A double is written as printf's %g with a given number of
// significant digits (6 unless told): fixed notation unless the decimal
// exponent is below -4 or at least the precision, trailing zeros and a trailing
// decimal point removed, exact ties rounded to even. NaN is always "nan",
// never "-nan".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace stationdim {

inline constexpr int OutputPrecision = 6;

// True when `text` is a whole number text of the grammar above.
bool is_number_text(std::string_view text);

// The value of `text`, or nothing when it is not a number text.
std::optional<double> parse_number(std::string_view text);

// Appends `value` in the %g form with `precision` significant digits.
void append_number(std::string& out, double value, int precision = OutputPrecision);

// `value` in the %g form with `precision` significant digits.
std::string format_number(double value, int precision = OutputPrecision);

// `text` made fit for a diagnostic: control and non-ASCII bytes escaped as
// \xNN, and cut after a few dozen characters.
std::string quote_for_diagnostic(std::string_view text);

// The message for a text that is not a number: "malformed number 'TEXT'".
std::string malformed_number(std::string_view text);

}  // namespace stationdim
