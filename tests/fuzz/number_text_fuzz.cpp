// Number text: what is accepted matches the grammar (an independent matcher)
// and converts as strtod does; the reader's fast path agrees with the general
// path and gives the same numbers through small buffers.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "stationdim/number_text.h"
#include "stationdim/token_reader.h"

namespace {

using namespace stationdim;
using fuzz::check;

// The grammar as a table of states, written apart from the suite's reader:
//   [+-]? ( digits ( . digits? )? | . digits ) ( [eE] [+-]? digits )?
//   [+-]? ( nan | inf | infinity ), in any case
bool matches_grammar(const std::string& text) {
  enum Input { Sign, Digit, Point, Exponent, Other };
  // Rows: 0 start, 1 sign, 2 whole digits, 3 lone point, 4 point after
  // digits, 5 fraction digits, 6 exponent mark, 7 exponent sign, 8 exponent
  // digits; -1 rejects.
  static const int next[9][5] = {{1, 2, 3, -1, -1},   {-1, 2, 3, -1, -1},  {-1, 2, 4, 6, -1},
                                 {-1, 5, -1, -1, -1}, {-1, 5, -1, 6, -1},  {-1, 5, -1, 6, -1},
                                 {7, 8, -1, -1, -1},  {-1, 8, -1, -1, -1}, {-1, 8, -1, -1, -1}};
  int state = 0;
  for (char c : text) {
    Input input = c == '+' || c == '-'   ? Sign
                  : c >= '0' && c <= '9' ? Digit
                  : c == '.'             ? Point
                  : c == 'e' || c == 'E' ? Exponent
                                         : Other;
    state = next[state][input];
    if (state < 0) break;
  }
  if (state == 2 || state == 4 || state == 5 || state == 8) return true;
  std::string word = text;
  if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.erase(0, 1);
  for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return word == "nan" || word == "inf" || word == "infinity";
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
    std::optional<Number> number;
    if (auto error = reader.read_number(number)) {
      out.push_back("error " + describe(*error));
      return out;
    }
    if (!number) return out;
    out.push_back(format_number(number->value, 17) + "@" + std::to_string(number->line));
  }
}

// The same through the block scan: records of one number each.
std::vector<std::string> numbers_by_block(TokenReader& reader) {
  std::vector<std::string> out;
  for (;;) {
    RecordNumbers record;
    if (auto error = reader.read_record(
            RecordRequest{.width = 1, .convert = {1, 0}, .last_line = false}, record)) {
      out.push_back("error " + describe(*error));
      return out;
    }
    if (record.count == 0) return out;
    out.push_back(format_number(record.values[0], 17) + "@" + std::to_string(record.line));
  }
}

// The same, token by token through the general path.
std::vector<std::string> numbers_in_general(std::string_view text) {
  TokenReader reader(text, "t");
  std::vector<std::string> out;
  for (std::optional<Token> token; !reader.next(token) && token;) {
    std::optional<double> value = parse_number(token->text);
    if (!value) {
      out.push_back("error t:" + std::to_string(token->line) + ": malformed number '" +
                    quote_for_diagnostic(token->text) + "'");
      return out;
    }
    out.push_back(format_number(*value, 17) + "@" + std::to_string(token->line));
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
  TokenReader by_block(text, "t");
  check(numbers_by_block(by_block) == expected, "the block scan gives what the general path gives");
  std::FILE* file = fuzz::file_of(text);
  TokenReader in_pieces(file, "t", fuzz::small_buffer(text));
  check(numbers_of(in_pieces) == expected, "small buffers give the same numbers");
  std::fclose(file);
  return 0;
}
