// The block scanner of the token reader: for a block of bytes of the text
// buffer, which are digits, points, signs, exponent marks, white space and
// line feeds, as bit masks (bit i for the i-th byte), on the portable path,
// with SSE2 and with AVX2, each giving the same masks; the narrower masks
// of a record line of the common layout (AVX2); and the exact value of a
// short plain decimal from them. It knows nothing of the reader's
// state: it takes bytes and gives masks. Private to the reader (and its
// tests).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "exact_decimal.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace stationdim::detail {

// White space: the blank, and tab, line feed, vertical tab, form feed and
// carriage return, which are the consecutive bytes 9 to 13.
inline constexpr char ControlSpaceFirst = '\t';
inline constexpr char ControlSpaceLast = '\r';
constexpr bool is_space(unsigned char c) {
  return c == ' ' || (c >= ControlSpaceFirst && c <= ControlSpaceLast);
}

inline constexpr char EndOfTextByte = 0x1a;

enum ByteClass : unsigned char { Part, Space, LineFeed, EndOfText };

constexpr std::array<ByteClass, 256> make_byte_classes() {
  std::array<ByteClass, 256> classes{};
  for (unsigned c = 0; c < 256; ++c)
    classes[c] = is_space(static_cast<unsigned char>(c)) ? Space : Part;
  classes['\n'] = LineFeed;
  classes[EndOfTextByte] = EndOfText;
  return classes;
}

inline constexpr std::array<ByteClass, 256> ByteClasses = make_byte_classes();

inline ByteClass byte_class(char c) { return ByteClasses[static_cast<unsigned char>(c)]; }

// A block scan takes this many bytes at once.
inline constexpr std::size_t BlockSize = 64;

// The buffer has this many NUL bytes past its end, so that a block can always
// be loaded where a scan stands.
inline constexpr std::size_t BufferPadding = BlockSize;

// The bits below bit `n` (n from 0 to 64).
inline std::uint64_t bits_below(unsigned n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// Which bytes of a run of them are which (bit i for the i-th byte): sixteen
// bytes for ByteMasks, a block for BlockMasks.
template <typename Bits>
struct Masks {
  Bits digit;  // '0' to '9'
  Bits dot;    // '.'
  Bits sign;   // '-' or '+'
  Bits exp;    // 'e' or 'E'
  Bits space;  // white space, line feeds included
  Bits feed;   // line feeds
};
using ByteMasks = Masks<std::uint32_t>;
using BlockMasks = Masks<std::uint64_t>;

// The masks byte by byte: the path for processors without SSE2, and the
// reference the SSE2 path is tested against.
inline ByteMasks classify16_portable(const char* p) {
  ByteMasks m{};
  for (unsigned i = 0; i < 16; ++i) {
    const auto c = static_cast<unsigned char>(p[i]);
    const std::uint32_t bit = std::uint32_t{1} << i;
    if (c >= '0' && c <= '9') m.digit |= bit;
    if (c == '.') m.dot |= bit;
    if (c == '-' || c == '+') m.sign |= bit;
    if (c == 'e' || c == 'E') m.exp |= bit;
    if (is_space(c)) m.space |= bit;
    if (c == '\n') m.feed |= bit;
  }
  return m;
}

inline ByteMasks classify16(const char* p) {
#if defined(__SSE2__)
  // SSE2 belongs to every x86-64 processor: no run-time choice is needed.
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // The compares are of signed bytes: bytes from 0x80 on are negative and so
  // fall below every range here, which all lie in 0x00 .. 0x7f.
  auto in_range = [&](char low, char high) {
    return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8(static_cast<char>(low - 1))),
                         _mm_cmplt_epi8(bytes, _mm_set1_epi8(static_cast<char>(high + 1))));
  };
  auto equal = [&](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
  auto bits = [](__m128i marks) { return static_cast<std::uint32_t>(_mm_movemask_epi8(marks)); };
  return ByteMasks{
      .digit = bits(in_range('0', '9')),
      .dot = bits(equal('.')),
      .sign = bits(_mm_or_si128(equal('-'), equal('+'))),
      // 'e' and 'E' differ in the bit 0x20 alone, and no other byte sets it into 'e'.
      .exp = bits(_mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), _mm_set1_epi8('e'))),
      .space = bits(_mm_or_si128(equal(' '), in_range(ControlSpaceFirst, ControlSpaceLast))),
      .feed = bits(equal('\n')),
  };
#else
  return classify16_portable(p);
#endif
}

// The same for the BlockSize bytes at p, sixteen at a time by `classify`.
template <ByteMasks (*classify)(const char*)>
inline BlockMasks classify64_by16(const char* p) {
  BlockMasks block{};
  for (unsigned i = 0; i < 4; ++i) {
    const ByteMasks m = classify(p + 16 * i);
    const unsigned shift = 16 * i;
    block.digit |= std::uint64_t{m.digit} << shift;
    block.dot |= std::uint64_t{m.dot} << shift;
    block.sign |= std::uint64_t{m.sign} << shift;
    block.exp |= std::uint64_t{m.exp} << shift;
    block.space |= std::uint64_t{m.space} << shift;
    block.feed |= std::uint64_t{m.feed} << shift;
  }
  return block;
}

inline BlockMasks classify64_portable(const char* p) {
  return classify64_by16<classify16_portable>(p);
}

// With SSE2 where the build has it, which every x86-64 processor runs.
inline BlockMasks classify64(const char* p) { return classify64_by16<classify16>(p); }

#if defined(__x86_64__)
// Bit i for each byte i of 32 that is marked.
[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t marked_bytes(__m256i marks) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(marks))};
}

// The bytes '0' to '9' of 32, marked: those above `below` ('0' - 1 in
// each byte) and under `above` ('9' + 1).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i digit_bytes(__m256i bytes, __m256i below,
                                                                       __m256i above) {
  return _mm256_and_si256(_mm256_cmpgt_epi8(bytes, below), _mm256_cmpgt_epi8(above, bytes));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i digit_bytes(__m256i bytes) {
  return digit_bytes(bytes, _mm256_set1_epi8('0' - 1), _mm256_set1_epi8('9' + 1));
}

// Thirty-two bytes at a time, for processors with AVX2; the reader chooses
// it when it starts. The compares are of signed bytes, as in classify16.
[[gnu::target("avx2"), gnu::always_inline]] inline BlockMasks classify64_avx2(const char* p) {
  BlockMasks block{};
  for (unsigned i = 0; i < 2; ++i) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    const __m256i digit = digit_bytes(bytes);
    const __m256i control =
        _mm256_and_si256(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8(ControlSpaceFirst - 1)),
                         _mm256_cmpgt_epi8(_mm256_set1_epi8(ControlSpaceLast + 1), bytes));
    const __m256i dot = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('.'));
    const __m256i sign = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('-')),
                                         _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('+')));
    const __m256i exp =
        _mm256_cmpeq_epi8(_mm256_or_si256(bytes, _mm256_set1_epi8(0x20)), _mm256_set1_epi8('e'));
    const __m256i space = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(' ')), control);
    const __m256i feed = _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n'));
    const unsigned shift = 32 * i;
    block.digit |= marked_bytes(digit) << shift;
    block.dot |= marked_bytes(dot) << shift;
    block.sign |= marked_bytes(sign) << shift;
    block.exp |= marked_bytes(exp) << shift;
    block.space |= marked_bytes(space) << shift;
    block.feed |= marked_bytes(feed) << shift;
  }
  return block;
}
#endif

// What a block's byte masks say of its tokens, a mask a concern, for the
// reader to take them. Past the end of the text (`available` bytes) counts
// as white space, so the text's last token ends there.
struct TokenMasks {
  std::uint64_t token = 0;   // the bytes of tokens
  std::uint64_t starts = 0;  // the first byte of each token
  std::uint64_t ends = 0;    // the white space byte after each token; none: no token ends here
  unsigned last_end = 0;     // the last of `ends`
  std::uint64_t whole = 0;   // the bytes before it: the tokens that end inside the block
  std::uint64_t points = 0;  // decimal points of those tokens
  std::uint64_t exps = 0;    // their exponent marks
  std::uint64_t others = 0;  // their bytes that are no digit, point, sign or mark
  std::uint64_t faults = 0;  // the bytes that keep a token from the fast conversion
};

// The bytes of plain decimals ([sign]digits[.digits]) that keep them from
// the fast conversion: a sign inside a token, a second point, and a sign or
// point with no digit where one must follow ("-", "-.", "+", "."). `token`
// marks the bytes of tokens, `first` the first byte of each to be checked,
// and `points` and `signs` their points and signs.
[[gnu::always_inline]] inline std::uint64_t plain_decimal_faults(std::uint64_t token,
                                                                 std::uint64_t first,
                                                                 std::uint64_t digits,
                                                                 std::uint64_t points,
                                                                 std::uint64_t signs) {
  // Adding a token's points to its bytes carries from its first point through
  // the rest of the token, clearing those bits: the xor marks that stretch.
  // A second point of the same token lies inside it, so it is left standing.
  const std::uint64_t after_first_point = ((token + points) ^ token) & token;
  return (signs & ~first)                                                       // a sign inside
         | (points & ~after_first_point)                                        // a second point
         | (signs & first & ~(digits >> 1) & ~((points >> 1) & (digits >> 2)))  // "-", "-.", "+"
         | (points & first & ~(digits >> 1));                                   // "."
}

[[gnu::always_inline]] inline TokenMasks token_masks(const BlockMasks& m, std::size_t available) {
  TokenMasks t;
  const std::uint64_t text = bits_below(static_cast<unsigned>(std::min(available, BlockSize)));
  const std::uint64_t space = (m.space & text) | ~text;
  t.token = ~space;
  t.starts = t.token & ~(t.token << 1);
  t.ends = space & (t.token << 1);
  if (t.ends == 0) return t;
  t.last_end = static_cast<unsigned>(63 - std::countl_zero(t.ends));
  t.whole = bits_below(t.last_end);
  const std::uint64_t digits = m.digit;
  t.points = m.dot & t.whole;
  const std::uint64_t sign = m.sign & t.whole;
  t.exps = m.exp & t.whole;
  t.others = t.token & ~(digits | m.dot | m.sign | m.exp) & t.whole;
  // Any other byte: the general path.
  t.faults = t.others | plain_decimal_faults(t.token, t.starts & t.whole, digits, t.points, sign);
  if (t.exps != 0) {
    // The same carry from a token's first exponent mark: its exponent.
    const std::uint64_t exponent = ((t.token + t.exps) ^ t.token) & t.token;
    t.faults = (t.faults & ~(sign & (t.exps << 1)))  // a sign right after the mark is sound
               | (t.points & exponent)               // a point in the exponent
               | (t.exps & ~exponent)                // a second mark
               | (t.exps & ~(digits << 1) & ~((m.dot << 1) & (digits << 2)))    // "e5"
               | (t.exps & ~(digits >> 1) & ~((m.sign >> 1) & (digits >> 2)));  // "1e"
  }
  return t;
}

// The bytes of a block that a record line of the common layout holds, as
// BlockMasks has them: digits, points, minus signs and blanks up to a line
// feed. A record line with anything else is read by the block masks.
struct LineMasks {
  std::uint64_t digit;  // '0' to '9'
  std::uint64_t dot;    // '.'
  std::uint64_t minus;  // '-'
  std::uint64_t blank;  // ' '
  std::uint64_t feed;   // line feeds
};

#if defined(__x86_64__)
// The bytes a line's masks are made against, in vector registers. Made
// once for a loop over lines, behind an empty asm that hides their values:
// the compiler would otherwise rebuild each from its byte on every line.
struct LineBytes {
  __m256i below_digits, above_digits, dot, minus, blank, feed;
};

[[gnu::target("avx2"), gnu::always_inline]] inline LineBytes line_bytes() {
  LineBytes b{_mm256_set1_epi8('0' - 1), _mm256_set1_epi8('9' + 1), _mm256_set1_epi8('.'),
              _mm256_set1_epi8('-'),     _mm256_set1_epi8(' '),     _mm256_set1_epi8('\n')};
  asm(""
      : "+x"(b.below_digits), "+x"(b.above_digits), "+x"(b.dot), "+x"(b.minus), "+x"(b.blank),
        "+x"(b.feed));
  return b;
}

// The line masks of the BlockSize bytes at p, 32 at a time, as
// classify64_avx2 takes them.
[[gnu::target("avx2"), gnu::always_inline]] inline LineMasks classify_line_avx2(
    const char* p, const LineBytes& b) {
  LineMasks line{};
  for (unsigned i = 0; i < 2; ++i) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
    const unsigned shift = 32 * i;
    line.digit |= marked_bytes(digit_bytes(bytes, b.below_digits, b.above_digits)) << shift;
    line.dot |= marked_bytes(_mm256_cmpeq_epi8(bytes, b.dot)) << shift;
    line.minus |= marked_bytes(_mm256_cmpeq_epi8(bytes, b.minus)) << shift;
    line.blank |= marked_bytes(_mm256_cmpeq_epi8(bytes, b.blank)) << shift;
    line.feed |= marked_bytes(_mm256_cmpeq_epi8(bytes, b.feed)) << shift;
  }
  return line;
}

[[gnu::target("avx2"), gnu::always_inline]] inline LineMasks classify_line_avx2(const char* p) {
  return classify_line_avx2(p, line_bytes());
}
#else
// No line walk is built here.
struct LineBytes {};
inline LineBytes line_bytes() { return {}; }
#endif

// The tokens of a block's first line, up to its first line feed, from its
// line masks.
struct LineTokens {
  std::uint64_t token = 0;   // the bytes of tokens
  std::uint64_t starts = 0;  // the first byte of each token
  std::uint64_t ends = 0;    // the blank or line feed after each
  unsigned feed = 0;         // the line feed's byte
  bool plain = false;        // a line feed, and every token before it in the common form
};

// The bytes of a line's tokens (`token`, before its line feed `line`, each
// token's first byte in `starts`) that keep them from the common form
// [-]digits[.digits]: a byte no digit, point or minus sign, a sign but at
// a token's start before a digit, a point but between digits, and a
// token's second point. Other forms of a decimal (".5", "5.", "-.5") are
// left to the block masks.
[[gnu::always_inline]] inline std::uint64_t line_faults(const LineMasks& m, std::uint64_t line,
                                                        std::uint64_t token, std::uint64_t starts) {
  const std::uint64_t points = m.dot & line;
  // The carry of a token's first point clears the rest of it (see
  // plain_decimal_faults): a second point is left standing.
  const std::uint64_t after_first_point = ((token + points) ^ token) & token;
  return (token & ~(m.digit | m.dot | m.minus))            // another byte
         | (m.minus & token & ~(starts & (m.digit >> 1)))  // a sign astray
         | (points & ~((m.digit << 1) & (m.digit >> 1)))   // a point astray
         | (points & ~after_first_point);                  // a second point
}

[[gnu::always_inline]] inline LineTokens line_tokens(const LineMasks& m) {
  LineTokens t;
  if (m.feed == 0) return t;
  const std::uint64_t feed = m.feed & (0 - m.feed);
  const std::uint64_t line = feed - 1;
  const std::uint64_t token = line & ~m.blank;
  t.token = token;
  t.starts = token & ~(token << 1);
  t.ends = (m.blank | feed) & (token << 1);
  t.feed = static_cast<unsigned>(std::countr_zero(feed));
  t.plain = line_faults(m, line, token, t.starts) == 0;
  return t;
}

// The value of the `count` digits at `p` after `start`; at most 19 digits in all.
inline std::uint64_t digits_value(const char* p, std::size_t count, std::uint64_t start) {
  for (std::size_t i = 0; i < count; ++i) {
    start = start * 10 + static_cast<unsigned char>(p[i] - '0');
  }
  return start;
}

// The eight bytes at `p` as a number, the first lowest, as on
// little-endian machines.
inline std::uint64_t eight_bytes(const char* p) {
  std::uint64_t bytes = 0;
  std::memcpy(&bytes, p, sizeof bytes);
  if constexpr (std::endian::native == std::endian::big) bytes = __builtin_bswap64(bytes);
  return bytes;
}

// The value of `count` digits (1 to 8), a byte each from 0 to 9, the first
// lowest in `digits` (any bytes past them 0): put last in eight bytes with
// zeros before them, they are gathered by pairs, fours and the eight, each
// step one multiplication that puts the earlier part times 10, 100 or
// 10000 plus the later part in the upper half of each lane.
inline std::uint64_t gathered_digits_value(std::uint64_t digits, unsigned count) {
  assert(count >= 1 && count <= 8);
  // The first digit is the lowest byte: shifting up puts zeros before it.
  std::uint64_t bytes = digits << 8 * (8 - count);
  bytes = (bytes * (10 << 8 | 1)) >> 8;
  bytes = ((bytes & 0x00ff00ff00ff00ff) * (100 << 16 | 1)) >> 16;
  return ((bytes & 0x0000ffff0000ffff) * (std::uint64_t{10000} << 32 | 1)) >> 32;
}

// The value of the digits of a decimal's body of at most eight bytes, whose
// bytes are `bytes` (as eight_bytes gives them; any past the body are not
// read): its digits and at most one point, at `point` (`length` when there
// is none), which is closed up.
inline std::uint64_t short_digits_value(std::uint64_t bytes, unsigned length, unsigned point) {
  assert(length <= 8 && point <= length && length - (point < length) >= 1);
  // '0' to '9' become 0 to 9; no subtraction, whose borrows would cross bytes.
  bytes &= 0x0f0f0f0f0f0f0f0f;
  // Two shifts of at most 32 bits each: a point at byte 8 keeps every byte.
  const std::uint64_t before_point = (std::uint64_t{1} << 4 * point << 4 * point) - 1;
  bytes = (bytes & before_point) | ((bytes >> 8) & ~before_point);
  return gathered_digits_value(bytes, length - (point < length ? 1 : 0));
}

// The decimal of `mantissa` with `fraction` decimals (at most seven),
// negated where `negative`: one correctly rounded division, exact where
// the mantissa has at most eight digits.
inline double short_decimal(std::uint64_t mantissa, unsigned fraction, bool negative) {
  const auto whole = static_cast<double>(mantissa);
  const double magnitude = fraction == 0 ? whole : whole / ExactPowersOfTen[fraction];
  return negative ? -magnitude : magnitude;
}

// The value of a plain decimal whose body (see short_digits_value), of at
// most eight bytes, is `body`, negated where `negative`: exact, as at most
// eight digits of which at most seven decimals are.
inline double short_decimal_value(std::uint64_t body, unsigned length, unsigned point,
                                  bool negative) {
  return short_decimal(short_digits_value(body, length, point),
                       point < length ? length - point - 1 : 0, negative);
}

// The length of the sign at `text` (0 or 1), and whether it is '-'.
inline unsigned leading_sign(const char* text, bool& negative) {
  negative = *text == '-';
  return negative || *text == '+';
}

// The value of the plain decimal ([sign]digits[.digits]) of `length` bytes at
// `text`, whose point (if any) stands at `point` (`length` when there is
// none), when it is exact (exact_decimal.h). False when it is not; the
// general path takes it then.
[[gnu::always_inline]] inline bool exact_decimal(const char* text, unsigned length, unsigned point,
                                                 double& value) {
  bool negative = false;
  const unsigned sign = leading_sign(text, negative);
  // Nearly every number of an archive has at most eight bytes after its sign.
  if (length - sign <= 8) {
    value = short_decimal_value(eight_bytes(text + sign), length - sign, point - sign, negative);
    return true;
  }
  const unsigned fraction = point < length ? length - point - 1 : 0;
  if (point - sign + fraction > 19) return false;
  std::uint64_t mantissa = digits_value(text + sign, point - sign, 0);
  mantissa = digits_value(text + point + 1, fraction, mantissa);
  return exact_decimal_value(mantissa, -static_cast<long>(fraction), negative, value);
}

// The length of the plain line's token that starts at byte `start`: a
// byte past it is always there, the line feed at the latest.
inline unsigned line_token_length(const LineTokens& t, unsigned start) {
  const std::uint64_t after = ~t.token >> start;
  assert(after != 0);
  // Not std::countr_zero, whose test for 0 GCC keeps.
  return static_cast<unsigned>(__builtin_ctzll(after));
}

// The value of the plain line's token of `length` bytes that starts at byte
// `start` of the block at `p`; false, and `value` untouched, where it has
// more than eight bytes after its sign.
[[gnu::always_inline]] inline bool short_line_value(const char* p, const LineMasks& m,
                                                    unsigned start, unsigned length,
                                                    double& value) {
  const auto negative = static_cast<unsigned>((m.minus >> start) & 1);
  if (length - negative > 8) return false;
  const std::uint64_t dots = (m.dot >> start) & ((std::uint64_t{1} << length) - 1);
  const unsigned point = dots != 0 ? static_cast<unsigned>(std::countr_zero(dots)) : length;
  value = short_decimal_value(eight_bytes(p + start + negative), length - negative,
                              point - negative, negative != 0);
  return true;
}

#if defined(__x86_64__)
// The value of a token of a plain line (in the common form) of `length`
// bytes, at most eight, whose bytes are `text` (as eight_bytes gives them,
// none past the token), from the bytes in hand and BMI2's bit gathers: a
// digit's byte (0x30 to 0x39) alone has bit 4 among the line's bytes ('-'
// is 0x2d, '.' 0x2e), so the digits' low halves are gathered past the sign
// and point, and spread to a byte each; and the one byte past the first
// that is no digit is the point, the digits' marks from it up the
// decimals'.
[[gnu::target("bmi,bmi2,popcnt"), gnu::always_inline]] inline double short_line_text_value(
    std::uint64_t text, unsigned length) {
  assert(length <= 8);
  constexpr std::uint64_t DigitMark = 0x1010101010101010;
  const std::uint64_t marks = text & DigitMark;
  const std::uint64_t digits = _pdep_u64(_pext_u64(text, marks - (marks >> 4)), 0x0f0f0f0f0f0f0f0f);
  const std::uint64_t point = _bzhi_u64(DigitMark, 8 * length) & ~marks & ~std::uint64_t{0xff};
  return short_decimal(gathered_digits_value(digits, static_cast<unsigned>(std::popcount(marks))),
                       static_cast<unsigned>(std::popcount(marks & (0 - point))),
                       (text & 0xff) == '-');
}
#endif

// The same for a decimal in exponent form ([sign]digits[.digits], then 'e'
// or 'E' and [sign]digits) of `length` bytes at `text`, its mark at `mark`
// and its point (if any) at `point` (else `length`), as the block scan has
// checked it. False when it is not exact, or its exponent has more than four
// digits.
inline bool exact_exponent_decimal(const char* text, unsigned length, unsigned point, unsigned mark,
                                   double& value) {
  bool negative = false;
  const unsigned sign = leading_sign(text, negative);
  const unsigned before = std::min(point, mark) - sign;  // digits before the point
  const unsigned fraction = point < mark ? mark - point - 1 : 0;
  const char* exponent_text = text + mark + 1;
  bool exponent_negative = false;
  const unsigned exponent_sign = leading_sign(exponent_text, exponent_negative);
  const unsigned exponent_digits = length - mark - 1 - exponent_sign;
  if (before + fraction > 19 || exponent_digits > 4) return false;
  std::uint64_t mantissa = digits_value(text + sign, before, 0);
  mantissa = digits_value(text + point + 1, fraction, mantissa);
  const auto exponent =
      static_cast<long>(digits_value(exponent_text + exponent_sign, exponent_digits, 0));
  return exact_decimal_value(
      mantissa, (exponent_negative ? -exponent : exponent) - static_cast<long>(fraction), negative,
      value);
}

}  // namespace stationdim::detail
