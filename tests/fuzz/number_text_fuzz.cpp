// Number text: what is accepted matches the grammar (an independent matcher)
// and converts as strtod does; the reader's fast path agrees with the general
// path and gives the same numbers through small buffers.
#include <cmath>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "stationdim/number_text.h"
#include "stationdim/text_reader.h"

namespace {

using namespace stationdim;
using fuzz::check;

bool matches_grammar(const std::string& text) {
  static const std::regex decimal(R"(^[+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?$)");
  static const std::regex word("^[+-]?(nan|inf|infinity)$", std::regex::icase);
  return std::regex_match(text, decimal) || std::regex_match(text, word);
}

bool same_double(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

void check_one_text(const std::string& text) {
  std::optional<double> value = parse_number(text);
  check(value.has_value() == matches_grammar(text), "accepted exactly what the grammar allows");
  check(is_number_text(text) == value.has_value(), "check and conversion agree");
  if (!value) return;
  char* end = nullptr;
  double expected = std::strtod(text.c_str(), &end);
  check(end == text.c_str() + text.size(), "strtod reads the whole text");
  check(same_double(*value, expected), "converts to the double strtod gives");
}

// Every number of the text, as the reader gives it, or its error.
std::vector<std::string> numbers_of(TokenReader& reader) {
  std::vector<std::string> out;
  for (;;) {
    double value = 0;
    long line = 0;
    Error error;
    ReadStatus status = reader.read_number(value, line, error);
    if (status == ReadStatus::End) return out;
    if (status == ReadStatus::Failed) {
      out.push_back("error " + describe(error));
      return out;
    }
    out.push_back(format_number(value, 17) + "@" + std::to_string(line));
  }
}

// The same, token by token through the general path.
std::vector<std::string> numbers_in_general(std::string_view text) {
  TokenReader reader(text, "t");
  std::vector<std::string> out;
  Token token;
  while (reader.next(token)) {
    std::optional<double> value = parse_number(token.text);
    if (!value) {
      out.push_back("error t:" + std::to_string(token.line) + ": malformed number '" +
                    quote_for_diagnostic(token.text) + "'");
      return out;
    }
    out.push_back(format_number(*value, 17) + "@" + std::to_string(token.line));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (size <= 64) check_one_text(text);

  std::vector<std::string> expected = numbers_in_general(text);
  TokenReader in_memory(text, "t");
  check(numbers_of(in_memory) == expected, "the fast path gives what the general path gives");
  std::FILE* file = fuzz::file_of(text);
  TokenReader in_pieces(file, "t", fuzz::small_buffer(text));
  check(numbers_of(in_pieces) == expected, "small buffers give the same numbers");
  std::fclose(file);
  return 0;
}
