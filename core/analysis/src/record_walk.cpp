// The walk of records through blocks of 64 bytes, whose tokens the block
// scanner (token_masks.h) has found and checked: each block's plain decimals
// converted from its masks, a record's numbers taken a block's share at once
// by bit deposit where the processor has it, else token by token, and a
// record that is one plain line read from that line's masks alone; a token
// the masks do not vouch for goes to the general grammar (token_reader.cpp).
// The numbers, lines and positions are those of the tokens read one by one.
#include "record_walk.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>

#include "stationdim/token_reader.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "stationdim/number_text.h"
#include "token_masks.h"

namespace stationdim {

using detail::bits_below;

long RecordWalk::block_line(const TokenReader& r, unsigned offset) {
  return r.block_.line + std::popcount(r.block_.feeds & bits_below(offset));
}

// The same where the reader takes the block's tokens in order: the line feeds
// passed are counted off one by one, and a record seldom passes more than one.
long RecordWalk::next_block_line(TokenReader& r, unsigned offset) {
  for (const std::uint64_t before = bits_below(offset); (r.block_.feeds & before) != 0;) {
    r.block_.feeds &= r.block_.feeds - 1;
    ++r.block_.line;
  }
  return r.block_.line;
}

unsigned RecordWalk::block_position(const TokenReader& r) {
  return r.block_.starts != 0 ? static_cast<unsigned>(std::countr_zero(r.block_.starts))
                              : r.block_.limit;
}

// Hands the reader's position back from the block to r.text_.begin and r.line_. Kept
// out of line: inlined into the block loaders it costs more instructions a
// record than its call (callgrind on the benchmark archive).
[[gnu::noinline]] void RecordWalk::settle_block(TokenReader& r) {
  if (r.block_.base == nullptr) return;
  const unsigned at = block_position(r);
  r.line_ = next_block_line(r, at);
  r.text_.begin = static_cast<std::size_t>(r.block_.base + at - r.text_.data);
  r.block_ = Block{};
}

// Finds and checks the tokens of the block at the reader's position, once the
// block before is used up; false when the block holds anything but plain
// decimals, or no whole token.
bool RecordWalk::load_block(TokenReader& r) {
#if defined(__x86_64__)
  if (r.avx2_blocks_) return load_block_avx2(r);
#endif
  std::size_t available = 0;
  const char* p = block_start(r, available);
  return p != nullptr && take_block(r, p, available, detail::classify64(p));
}

#if defined(__x86_64__)
// Built for AVX2, so that the classification inlines; the rest is the same.
// Inlined into the walk by blocks, which is built for AVX2 as well.
[[gnu::target("avx2"), gnu::always_inline]] inline bool RecordWalk::load_block_avx2_here(
    TokenReader& r) {
  std::size_t available = 0;
  const char* p = block_start(r, available);
  return p != nullptr && take_block(r, p, available, detail::classify64_avx2(p));
}

[[gnu::target("avx2")]] bool RecordWalk::load_block_avx2(TokenReader& r) {
  return load_block_avx2_here(r);
}

// A block loaded where the next token of the block in hand begins: its
// position settled here, where it is known to be a token's start.
[[gnu::target("avx2"), gnu::always_inline]] inline bool RecordWalk::reload_block_avx2_here(
    TokenReader& r) {
  const auto at = static_cast<unsigned>(std::countr_zero(r.block_.starts));
  r.line_ = block_line(r, at);
  r.text_.begin = static_cast<std::size_t>(r.block_.base + at - r.text_.data);
  // No block is in hand from here: a block loaded replaces every field,
  // and where none is, the block is emptied.
  r.block_.base = nullptr;
  if (load_block_avx2_here(r)) return true;
  r.block_ = Block{};
  return false;
}
#endif

// Where the next block starts, with the bytes of text from there; null when
// no block can be loaded there.
const char* RecordWalk::block_start(TokenReader& r, std::size_t& available) {
  settle_block(r);
  return block_text(r, available);
}

// The same where no block is in hand.
[[gnu::always_inline]] inline const char* RecordWalk::block_text(TokenReader& r,
                                                                 std::size_t& available) {
  using detail::BlockSize;
  // Keep a whole block in the buffer; a tiny test buffer never holds one.
  if (r.text_.end - r.text_.begin < BlockSize && !r.text_.at_end() &&
      r.text_.capacity() >= 2 * BlockSize)
    r.text_.refill(r.text_.begin);
  available = r.text_.end - r.text_.begin;
  if (available == 0 || (available < BlockSize && !r.text_.at_end())) return nullptr;
  return r.text_.data + r.text_.begin;
}

// Finds and checks the tokens of the block at p from its masks `m`.
[[gnu::always_inline]] inline bool RecordWalk::take_block(TokenReader& r, const char* p,
                                                          std::size_t available,
                                                          const detail::BlockMasks& m) {
  const detail::TokenMasks t = detail::token_masks(m, available);
  if (t.ends == 0) return false;
  std::uint64_t first = t.starts & t.whole;
  // A token the masks do not vouch for (a word such as "nan", a malformed
  // token) stays in the block, marked, and is read by the general grammar
  // from its text.
  std::uint64_t taken_ends = t.ends & (t.whole | (std::uint64_t{1} << t.last_end));
  std::uint64_t general = 0;
  unsigned limit = t.last_end;
  if (t.faults != 0) {
    mark_general(p, t.faults, t.others, t.starts, t.ends, first, taken_ends, general, limit);
  }
  if (first == 0) return false;
  r.block_ = Block{
      .base = p,
      .starts = first,
      .ends = taken_ends,
      .points = t.points,
      .exps = t.exps,
      .general = general,
      .feeds = m.feed,
      .line = r.line_,
      .limit = limit,
  };
  return true;
}

namespace {

// Whether one of the bytes at p that `marks` marks is the byte 0x1A; only
// bytes that are no digit, point, sign or exponent mark are marked, seldom
// more than a few in a token.
bool holds_end_of_text(const char* p, std::uint64_t marks) {
  for (; marks != 0; marks &= marks - 1) {
    if (p[std::countr_zero(marks)] == detail::EndOfTextByte) return true;
  }
  return false;
}

}  // namespace

// Marks the tokens of the block at `p` that hold a fault, to be read by the
// general grammar; only a byte 0x1A, which ends the text, ends the block
// before its token. Apart from the hot path, which sees no fault.
[[gnu::noinline]] void RecordWalk::mark_general(const char* p, std::uint64_t faults,
                                                std::uint64_t others, std::uint64_t starts,
                                                std::uint64_t ends, std::uint64_t& first,
                                                std::uint64_t& taken_ends, std::uint64_t& general,
                                                unsigned& limit) {
  for (std::uint64_t rest = faults; rest != 0;) {
    const auto fault = static_cast<unsigned>(std::countr_zero(rest));
    const auto start = static_cast<unsigned>(63 - std::countl_zero(starts & bits_below(fault + 1)));
    const auto end = static_cast<unsigned>(std::countr_zero(ends & ~bits_below(fault)));
    if (holds_end_of_text(p, others & bits_below(end) & ~bits_below(start))) {
      first &= bits_below(start);
      taken_ends &= bits_below(start);
      general &= bits_below(start);
      limit = start;
      return;
    }
    general |= std::uint64_t{1} << start;
    rest &= ~bits_below(end);
  }
}

// The value of the block's token [start, end); a token ends inside its
// block, at the white space after it, so `end` is at most 63.
[[gnu::always_inline]] inline double RecordWalk::block_value(const TokenReader& r, unsigned start,
                                                             unsigned end) {
  return token_value(r.block_.base, r.block_.points, r.block_.exps, start, end);
}

// The value of the token [start, end) of the block at `base`, whose points
// and exponent marks are `points` and `exps`.
[[gnu::always_inline]] inline double RecordWalk::token_value(const char* base, std::uint64_t points,
                                                             std::uint64_t exps, unsigned start,
                                                             unsigned end) {
  assert(start < end && end < 64);
  const char* text = base + start;
  const std::uint64_t token = (std::uint64_t{1} << end) - (std::uint64_t{1} << start);
  const std::uint64_t dots = points & token;
  const unsigned length = end - start;
  const unsigned point = dots != 0 ? static_cast<unsigned>(std::countr_zero(dots)) - start : length;
  double value = 0.0;
  const std::uint64_t mark = exps & token;
  if (mark == 0 && detail::exact_decimal(text, length, point, value)) return value;
  return checked_token_value(text, length, point,
                             mark != 0 ? static_cast<unsigned>(std::countr_zero(mark)) - start : 0);
}

// The value of a token the block checked, of `length` bytes at `text`, in
// exponent form with its mark at `mark` where that is not 0 (a mark never
// begins a token), and its point at `point` (else `length`). Out of line, so
// that the plain decimals' path keeps its registers.
[[gnu::noinline]] double RecordWalk::checked_token_value(const char* text, unsigned length,
                                                         unsigned point, unsigned mark) {
  double value = 0.0;
  if (mark != 0 && detail::exact_exponent_decimal(text, length, point, mark, value)) return value;
  return parse_number(std::string_view(text, length)).value_or(0.0);
}

// The block's token [start, end) by the general grammar.
std::optional<Error> RecordWalk::block_general(TokenReader& r, unsigned start, unsigned end,
                                               double* value) {
  return r.read_token_number(std::string_view(r.block_.base + start, end - start),
                             next_block_line(r, start), value);
}

#if defined(__x86_64__)
namespace {

// The `n`-th lowest set bit of `bits` (from 0), alone; 0 when there are no
// more than n.
[[gnu::target("bmi2")]] inline std::uint64_t select_bit(std::uint64_t bits, unsigned n) {
  return _pdep_u64(std::uint64_t{1} << n, bits);
}

[[gnu::target("popcnt")]] inline unsigned count_bits(std::uint64_t bits) {
  return static_cast<unsigned>(__builtin_popcountll(bits));
}

}  // namespace
#endif

// After a record that does not fit in a block, this many are read across
// blocks before a block is loaded where one begins again.
constexpr int RecordsAcrossBlocks = 256;

// The numbers of a record block by block, each block's share at once: the
// same numbers, lines and position as the token by token walk of
// read_record, without its branch a token. Stops at a block that holds a
// token for the general grammar, or none whole, with `count` the numbers
// taken so far (and the record's line once there is one), for read_record
// to go on from there; true once the record is whole. `request` asks for
// each position once (read_records_by_blocks sees to it). Only readers that
// classify blocks with AVX2 (and have BMI1 and BMI2) take this walk, so it is
// built for them and its block loads are inlined: a block a record, their
// calls and the settling of the position cost some 35 instructions a record.
template <std::size_t Wanted>
#if defined(__x86_64__)
[[gnu::target("avx2,bmi,bmi2,popcnt"), gnu::always_inline]]
#endif
inline bool
RecordWalk::read_record_by_blocks(TokenReader& r, const BasicRecordRequest<Wanted>& request,
                                  BasicRecordNumbers<Wanted>& record, int& count) {
#if defined(__x86_64__)
  assert(request.width >= 1 && request.width <= 64);
  for (;;) {
    if (r.block_.starts == 0 && !load_block_avx2_here(r)) return false;
    const std::uint64_t starts = r.block_.starts;
    const auto remaining = static_cast<unsigned>(request.width - count);
    // The bit of the record's last number, when it is in this block.
    const std::uint64_t last = select_bit(starts, remaining - 1);
    if (last == 0 && count == 0) {
      // A record that begins in this block and ends in the next: a block
      // loaded where it begins holds it whole, but for records longer than
      // a block, which are read across blocks for a while.
      if ((starts & 1) != 0) {
        r.records_before_reload_ = RecordsAcrossBlocks;
      } else if (r.records_before_reload_ == 0) {
        if (!reload_block_avx2_here(r)) return false;
        continue;
      } else {
        --r.records_before_reload_;
      }
    }
    const std::uint64_t share = last != 0 ? starts & (last | (last - 1)) : starts;
    if ((share & r.block_.general) != 0) return false;
    const int taken =
        last != 0 ? static_cast<int>(remaining) : static_cast<int>(count_bits(starts));
    // Unrolled: the slot counter otherwise lives on the stack, for want of
    // registers.
#pragma GCC unroll 4
    for (std::size_t slot = 0; slot < Wanted; ++slot) {
      const int position = request.convert[slot];
      if (position <= count || position > count + taken) continue;
      const std::uint64_t bit = select_bit(starts, static_cast<unsigned>(position - count - 1));
      const auto start = static_cast<unsigned>(std::countr_zero(bit));
      const auto end = static_cast<unsigned>(std::countr_zero(r.block_.ends & ~(bit | (bit - 1))));
      record.values[slot] = block_value(r, start, end);
    }
    if (count == 0)
      record.line = next_block_line(r, static_cast<unsigned>(std::countr_zero(starts)));
    count += taken;
    r.block_.starts = starts & ~share;
    if (last != 0) {
      if (request.last_line) {
        record.last_line = next_block_line(r, static_cast<unsigned>(std::countr_zero(last)));
      }
      record.count = count;
      return true;
    }
  }
#else
  (void)request;
  (void)record;
  (void)count;
  return false;
#endif
}

// The value of the plain line's token that starts at byte `start` of the
// block at `p`, as wanted for `slot`: the memo's where its text is that of
// the slot's number before. Built as the walk by blocks is, for take_line
// alone.
#if defined(__x86_64__)
template <std::size_t Wanted>
[[gnu::target("avx2,bmi,bmi2,popcnt"), gnu::always_inline]] inline double RecordWalk::line_number(
    const char* p, const detail::LineMasks& m, const detail::LineTokens& t, unsigned start,
    LineMemo<Wanted>& memo, std::size_t slot) {
  const unsigned length = detail::line_token_length(t, start);
  double value = 0.0;
  if (length <= 8) {
    // A token of at most eight bytes is its text as a number; never 0.
    const std::uint64_t text = _bzhi_u64(detail::eight_bytes(p + start), 8 * length);
    if (text == memo.text[slot]) return memo.value[slot];
    value = detail::short_line_text_value(text, length);
    memo.text[slot] = text;
  } else {
    if (!detail::short_line_value(p, m, start, length, value)) {
      value = token_value(p, m.dot, 0, start, start + length);
    }
    memo.text[slot] = 0;
  }
  memo.value[slot] = value;
  return value;
}
#endif

// The record that is the line at `p`, the reader's position, as nearly
// every record of an archive is: up to the first line feed of the 64 bytes
// there, exactly `width` decimals in the common form apart by blanks
// (detail::line_faults). Its numbers come from those bytes' line masks, its
// line and the reader's move (`length`, the line feed included) are the
// caller's; false for anything else. Built as the walk by blocks is.
template <std::size_t Wanted>
#if defined(__x86_64__)
[[gnu::target("avx2,bmi,bmi2,popcnt"), gnu::always_inline]]
#endif
inline bool
RecordWalk::take_line(const char* p, const detail::LineBytes& bytes, const LinePlan<Wanted>& plan,
                      BasicRecordNumbers<Wanted>& record, LineMemo<Wanted>& memo,
                      unsigned& length) {
#if defined(__x86_64__)
  const detail::LineMasks m = detail::classify_line_avx2(p, bytes);
  const detail::LineTokens t = detail::line_tokens(m);
  if (!t.plain || count_bits(t.starts) != plan.width) return false;
#pragma GCC unroll 4
  for (std::size_t slot = 0; slot < Wanted; ++slot) {
    const unsigned token = plan.token[slot];
    if (token == LinePlan<Wanted>::NoToken) {
      record.values[slot] = 0.0;
      continue;
    }
    const std::uint64_t bit = select_bit(t.starts, token);
    record.values[slot] =
        line_number(p, m, t, static_cast<unsigned>(std::countr_zero(bit)), memo, slot);
  }
  record.count = static_cast<int>(plan.width);
  length = t.feed + 1;
  return true;
#else
  (void)p;
  (void)bytes;
  (void)plan;
  (void)record;
  (void)memo;
  (void)length;
  return false;
#endif
}

// The plan of the line walk for `request`.
template <std::size_t Wanted>
RecordWalk::LinePlan<Wanted> RecordWalk::line_plan(const BasicRecordRequest<Wanted>& request) {
  LinePlan<Wanted> plan{.width = static_cast<unsigned>(request.width), .token = {}};
  for (std::size_t slot = 0; slot < Wanted; ++slot) {
    const int position = request.convert[slot];
    plan.token[slot] = position >= 1 && position <= request.width
                           ? static_cast<unsigned>(position - 1)
                           : LinePlan<Wanted>::NoToken;
  }
  return plan;
}

// Line records (take_line) into `records` from byte `begin` of `data`, the
// first of line `line`, while a whole block stands before `end` after the
// first; how many, with `begin` moved past their line feeds. A loop of its
// own that calls nothing, so that its constants and counters stay in
// registers.
template <std::size_t Wanted>
#if defined(__x86_64__)
[[gnu::target("avx2,bmi,bmi2,popcnt"), gnu::noinline]]
#endif
std::size_t
RecordWalk::take_lines(const char* data, std::size_t& begin, std::size_t end, long line,
                       const LinePlan<Wanted>& plan, std::span<BasicRecordNumbers<Wanted>> records,
                       LineMemo<Wanted>& memo) {
  const char* at = data + begin;
  const char* const text_end = data + end;
  BasicRecordNumbers<Wanted>* record = records.data();
  BasicRecordNumbers<Wanted>* const last = record + records.size();
  const detail::LineBytes bytes = detail::line_bytes();
  // The plan and the memo copied into the loop's frame: no register holds
  // their addresses.
  const LinePlan<Wanted> lines = plan;
  LineMemo<Wanted> numbers = memo;
  do {
    unsigned length = 0;
    if (!take_line(at, bytes, lines, *record, numbers, length)) break;
    // The padding past the text is NUL: a line feed found is in the text.
    assert(at + length <= text_end);
    record->line = line;
    record->last_line = line;
    ++record;
    ++line;
    at += length;
  } while (record != last && text_end - at >= static_cast<std::ptrdiff_t>(detail::BlockSize));
  memo = numbers;
  begin = static_cast<std::size_t>(at - data);
  return static_cast<std::size_t>(record - records.data());
}

// Line records one after another into `records` (take_lines) from the
// reader's position, with no block kept in hand, as many as come; how many.
// The reader moves past their line feeds, refilling its buffer as it goes.
template <std::size_t Wanted>
#if defined(__x86_64__)
[[gnu::target("avx2,bmi,bmi2,popcnt"), gnu::always_inline]]
#endif
inline std::size_t
RecordWalk::read_line_records(TokenReader& r, const BasicRecordRequest<Wanted>& request,
                              std::span<BasicRecordNumbers<Wanted>> records,
                              LineMemo<Wanted>& memo) {
  if (r.block_.base != nullptr) settle_block(r);
  const LinePlan<Wanted> plan = line_plan(request);
  std::size_t read = 0;
  for (std::size_t taken = 1; taken != 0 && read < records.size();) {
    std::size_t available = 0;
    if (block_text(r, available) == nullptr) break;
    taken = take_lines(r.text_.data, r.text_.begin, r.text_.end, r.line_, plan,
                       records.subspan(read), memo);
    r.line_ += static_cast<long>(taken);
    read += taken;
  }
  if (!request.last_line) {
    for (std::size_t i = 0; i < read; ++i) records[i].last_line = 0;
  }
  return read;
}

// After a record that is not the rest of its line, this many are read by
// blocks before the next is tried as a line again.
constexpr int RecordsOffLines = 64;

// Records one after another, each by blocks as far as it goes and then by
// the token walk, in one loop built for the deposit of bits.
template <std::size_t Wanted>
#if defined(__x86_64__)
[[gnu::target("avx2,bmi,bmi2,popcnt")]]
#endif
std::optional<Error>
RecordWalk::read_records_by_blocks(TokenReader& r, const BasicRecordRequest<Wanted>& request,
                                   std::span<BasicRecordNumbers<Wanted>> records,
                                   std::size_t& read) {
  // A position asked for twice fills its first place only: the walk by
  // blocks is asked for each once.
  BasicRecordRequest<Wanted> distinct = request;
  for (std::size_t slot = 1; slot < Wanted; ++slot) {
    for (std::size_t before = 0; before < slot; ++before) {
      if (request.convert[before] == request.convert[slot]) distinct.convert[slot] = 0;
    }
  }
  LineMemo<Wanted> memo;
  for (read = 0; read < records.size();) {
    if (r.records_before_lines_ == 0) {
      read += read_line_records(r, distinct, records.subspan(read), memo);
      if (read == records.size()) break;
      r.records_before_lines_ = RecordsOffLines;
    } else {
      --r.records_before_lines_;
    }
    BasicRecordNumbers<Wanted>& record = records[read];
    record = BasicRecordNumbers<Wanted>{};
    int count = 0;
    if (!read_record_by_blocks(r, distinct, record, count)) {
      if (auto error = walk_record(r, request, record, count)) return error;
    }
    ++read;
    if (record.count < request.width) break;
  }
  return std::nullopt;
}

template <std::size_t Wanted>
std::optional<Error> TokenReader::read_records(const BasicRecordRequest<Wanted>& request,
                                               std::span<BasicRecordNumbers<Wanted>> records,
                                               std::size_t& read) {
  if (records_by_blocks_ && request.width >= 1 && request.width <= 64) {
    return RecordWalk::read_records_by_blocks(*this, request, records, read);
  }
  for (read = 0; read < records.size();) {
    BasicRecordNumbers<Wanted>& record = records[read];
    record = BasicRecordNumbers<Wanted>{};
    if (auto error = read_record(request, record)) return error;
    ++read;
    if (record.count < request.width) break;
  }
  return std::nullopt;
}

template <std::size_t Wanted>
std::optional<Error> TokenReader::read_record(const BasicRecordRequest<Wanted>& request,
                                              BasicRecordNumbers<Wanted>& record) {
  if (records_by_blocks_ && request.width >= 1 && request.width <= 64) {
    std::size_t read = 0;
    return RecordWalk::read_records_by_blocks(
        *this, request, std::span<BasicRecordNumbers<Wanted>>(&record, 1), read);
  }
  return RecordWalk::walk_record(*this, request, record, 0);
}

// The record token by token from its `count`-th number on.
template <std::size_t Wanted>
std::optional<Error> RecordWalk::walk_record(TokenReader& r,
                                             const BasicRecordRequest<Wanted>& request,
                                             BasicRecordNumbers<Wanted>& record, int count) {
  auto slot_of = [&](int position) {
    const auto& wanted = request.convert;
    if constexpr (Wanted == 2) {
      return position == wanted[0] ? 0 : position == wanted[1] ? 1 : -1;
    } else {
      for (std::size_t slot = 0; slot < Wanted; ++slot) {
        if (position == wanted[slot]) return static_cast<int>(slot);
      }
      return -1;
    }
  };
  // Bit p - 1 for each position p whose value is wanted.
  std::uint64_t converted = 0;
  for (int position : request.convert) {
    if (position >= 1 && position <= 64) converted |= std::uint64_t{1} << (position - 1);
  }
  // The same from the position after `taken` on: bit 0 for the next token.
  auto wanted_after = [&](int taken) { return taken < 64 ? converted >> taken : 0; };
  std::uint64_t last = 0;  // the start of the last number the block gave, as a bit
  bool in_block = false;
  while (count < request.width) {
    in_block = r.block_.starts != 0 || load_block(r);
    if (!in_block) {
      // Whatever the block scan does not take, number by number.
      const int slot = slot_of(count + 1);
      double value = 0.0;
      long line = 0;
      bool found = false;
      if (auto error = r.scan_number(slot >= 0 ? &value : nullptr, line, found)) return error;
      if (!found) break;
      if (count == 0) record.line = line;
      record.last_line = line;
      if (slot >= 0) record.values[static_cast<std::size_t>(slot)] = value;
      ++count;
      continue;
    }
    // The block's tokens, its starts held here until the record or the block
    // ends. Most are only counted: neither wanted nor to be read by the
    // general grammar.
    std::uint64_t starts = r.block_.starts;
    const std::uint64_t general = r.block_.general;
    if (count == 0)
      record.line = next_block_line(r, static_cast<unsigned>(std::countr_zero(starts)));
    std::uint64_t wanted_from_here = wanted_after(count);
    while (count < request.width && starts != 0) {
      // The starts before the block's next token for the general grammar
      // (all of them when there is none: 0 - 1 is every bit).
      const std::uint64_t pending = starts & general;
      const std::uint64_t plain = (pending & (0 - pending)) - 1;
      if ((wanted_from_here & 1) == 0 && (starts & plain) != 0) {
        // Count off the tokens before the next one wanted or for the grammar
        // in one tight loop.
        const int next = wanted_from_here != 0 ? std::countr_zero(wanted_from_here) : 64;
        const int stop = std::min(request.width, count + next);
        std::uint64_t before = starts;
        for (; count < stop && (starts & plain) != 0; ++count) {
          before = starts;
          starts &= starts - 1;
        }
        last = before & (0 - before);
        wanted_from_here = wanted_after(count);
        continue;
      }
      last = starts & (0 - starts);
      starts ^= last;
      ++count;
      const std::uint64_t wanted_here = wanted_from_here & 1;
      wanted_from_here >>= 1;
      // One test for the common case: neither wanted nor for the grammar.
      if ((wanted_here | (last & general)) == 0) continue;
      const bool wanted = wanted_here != 0;
      const auto start = static_cast<unsigned>(std::countr_zero(last));
      // The token ends at the first end past its start.
      const auto end =
          static_cast<unsigned>(std::countr_zero(r.block_.ends & ~(last | (last - 1))));
      const int slot = slot_of(count);
      double value = 0.0;
      if ((last & general) != 0) {
        r.block_.starts = starts;
        if (auto error = block_general(r, start, end, wanted ? &value : nullptr)) return error;
      } else {
        value = block_value(r, start, end);
      }
      if (wanted) record.values[static_cast<std::size_t>(slot)] = value;
    }
    r.block_.starts = starts;
  }
  record.count = count;
  // The block of the last number is still the reader's: nothing was loaded since.
  if (request.last_line && in_block && count == request.width) {
    record.last_line = next_block_line(r, static_cast<unsigned>(std::countr_zero(last)));
  }
  return std::nullopt;
}

template std::optional<Error> TokenReader::read_record(const RecordRequest&, RecordNumbers&);
template std::optional<Error> TokenReader::read_records(const RecordRequest&,
                                                        std::span<RecordNumbers>, std::size_t&);
template std::optional<Error> TokenReader::read_record(const DatedRecordRequest&,
                                                       DatedRecordNumbers&);
template std::optional<Error> TokenReader::read_records(const DatedRecordRequest&,
                                                        std::span<DatedRecordNumbers>,
                                                        std::size_t&);

}  // namespace stationdim
