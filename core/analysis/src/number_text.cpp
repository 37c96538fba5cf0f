#include "stationdim/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

namespace stationdim {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != word[i]) return false;
  }
  return true;
}

std::size_t skip_digits(std::string_view text, std::size_t i) {
  while (i < text.size() && is_digit(text[i])) ++i;
  return i;
}

// strtod for the rare texts that std::from_chars calls out of range: it gives
// ±inf on overflow and 0 or a subnormal on underflow, correctly rounded.
double convert_out_of_range(std::string_view text) {
  std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

constexpr double ExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// What one pass over a decimal text finds.
enum class Decimal {
  Exact,    // a number text whose value is exact: `value` holds it
  Rounded,  // a number text whose value needs the general conversion
  Other,    // not a decimal in digits: a word such as "nan", or malformed
};

// Reads [sign] digits [. digits] [e [sign] digits] in one pass. Its value is
// exact when its significant digits make an integer m of at most 2^53 and its
// decimal exponent e lies within 22 of zero: m and 10^|e| are then exact
// doubles, and m * 10^e or m / 10^-e is one correctly rounded operation, the
// double a correctly rounded conversion gives.
Decimal read_decimal(std::string_view text, double& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  std::uint64_t mantissa = 0;
  int significant = 0;  // digits counted into the mantissa from the first nonzero one
  long exponent = 0;
  bool digits = false;
  bool exact = true;
  // Past 19 significant digits the value is no longer exact; the grammar is
  // still checked to the end.
  auto take_digit = [&](char c) {
    digits = true;
    if (mantissa == 0 && c == '0') return;
    if (++significant > 19) {
      exact = false;
      return;
    }
    mantissa = mantissa * 10 + static_cast<unsigned char>(c - '0');
  };
  for (; p < end && is_digit(*p); ++p) take_digit(*p);
  if (p < end && *p == '.') {
    for (++p; p < end && is_digit(*p); ++p) {
      take_digit(*p);
      --exponent;
    }
  }
  if (!digits) return Decimal::Other;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool negative_exponent = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    if (p == end || !is_digit(*p)) return Decimal::Other;
    long written = 0;
    for (; p < end && is_digit(*p); ++p) {
      if (written < 100000) written = written * 10 + (*p - '0');
    }
    exponent += negative_exponent ? -written : written;
  }
  if (p != end) return Decimal::Other;
  if (!exact || mantissa > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22) {
    return Decimal::Rounded;
  }
  double magnitude = static_cast<double>(mantissa);
  if (exponent < 0) {
    magnitude /= ExactPowersOfTen[-exponent];
  } else {
    magnitude *= ExactPowersOfTen[exponent];
  }
  value = negative ? -magnitude : magnitude;
  return Decimal::Exact;
}

// The general conversion of a number text.
std::optional<double> convert_number_text(std::string_view text) {
  // from_chars takes no plus sign; the grammar allows only one.
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  double value = 0.0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error == std::errc::result_out_of_range) return convert_out_of_range(digits);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

bool is_number_text(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::string_view unsigned_part = text.substr(i);
  if (equals_ignoring_case(unsigned_part, "nan") || equals_ignoring_case(unsigned_part, "inf") ||
      equals_ignoring_case(unsigned_part, "infinity")) {
    return true;
  }
  std::size_t digits_end = skip_digits(text, i);
  bool has_digits = digits_end > i;
  i = digits_end;
  if (i < text.size() && text[i] == '.') {
    std::size_t fraction_end = skip_digits(text, i + 1);
    has_digits = has_digits || fraction_end > i + 1;
    i = fraction_end;
  }
  if (!has_digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_end = skip_digits(text, i);
    if (exponent_end == i) return false;
    i = exponent_end;
  }
  return i == text.size();
}

std::optional<double> parse_number(std::string_view text) {
  double value = 0.0;
  switch (read_decimal(text, value)) {
    case Decimal::Exact:
      return value;
    case Decimal::Rounded:
      return convert_number_text(text);
    case Decimal::Other:
      break;
  }
  if (!is_number_text(text)) return std::nullopt;
  return convert_number_text(text);
}

void append_number(std::string& out, double value, int precision) {
  if (std::isnan(value)) {
    out += "nan";
    return;
  }
  char buffer[64];
  auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, precision);
  out.append(buffer, result.ptr);
}

std::string format_number(double value, int precision) {
  std::string out;
  append_number(out, value, precision);
  return out;
}

std::string quote_for_diagnostic(std::string_view text) {
  constexpr std::size_t MaxShown = 40;
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < text.size() && i < MaxShown; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x20 && byte < 0x7f && byte != '\\' && byte != '\'') {
      out += static_cast<char>(byte);
    } else {
      out += "\\x";
      out += Hex[byte >> 4];
      out += Hex[byte & 0xf];
    }
  }
  if (text.size() > MaxShown) out += "...";
  return out;
}

}  // namespace stationdim
