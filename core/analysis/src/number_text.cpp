#include "stationdim/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "exact_decimal.h"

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

// strtod for the rare texts that std::from_chars calls out of range: it gives
// ±inf on overflow and 0 or a subnormal on underflow, correctly rounded.
double convert_out_of_range(std::string_view text) {
  std::string copy(text);
  return std::strtod(copy.c_str(), nullptr);
}

// What one pass over a decimal text finds.
enum class Decimal {
  Exact,    // a number text whose value is exact: `value` holds it
  Rounded,  // a number text whose value needs the general conversion
  Other,    // not a decimal in digits: a word such as "nan", or malformed
};

// Reads [sign] digits [. digits] [e [sign] digits] in one pass. Its value is
// exact when its at most 19 significant digits pass exact_decimal_value.
Decimal read_decimal(std::string_view text, double& value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (p < end && (*p == '-' || *p == '+')) ++p;
  // The digits as one integer from the first nonzero one; past 19 of them it
  // may wrap, but the value is no longer exact then and is not used.
  std::uint64_t mantissa = 0;
  auto take_digits = [&](const char* q) {
    for (; q < end && is_digit(*q); ++q) {
      mantissa = mantissa * 10 + static_cast<unsigned char>(*q - '0');
    }
    return q;
  };
  const char* const whole = p;
  while (p < end && *p == '0') ++p;
  const char* const whole_significant = p;
  p = take_digits(p);
  long significant = p - whole_significant;
  bool digits = p > whole;
  long exponent = 0;
  if (p < end && *p == '.') {
    const char* const fraction = ++p;
    // Zeros after the point count only after a nonzero digit.
    if (significant == 0) {
      while (p < end && *p == '0') ++p;
    }
    const char* const fraction_significant = p;
    p = take_digits(p);
    significant += p - fraction_significant;
    exponent = -(p - fraction);
    digits = digits || p > fraction;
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
  if (significant > 19 || !detail::exact_decimal_value(mantissa, exponent, negative, value)) {
    return Decimal::Rounded;
  }
  return Decimal::Exact;
}

// "nan", "inf" or "infinity" in any case, with an optional sign.
bool is_number_word(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return equals_ignoring_case(text, "nan") || equals_ignoring_case(text, "inf") ||
         equals_ignoring_case(text, "infinity");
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
  double value = 0.0;
  return read_decimal(text, value) != Decimal::Other || is_number_word(text);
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
  if (!is_number_word(text)) return std::nullopt;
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

std::string malformed_number(std::string_view text) {
  return "malformed number '" + quote_for_diagnostic(text) + "'";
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
