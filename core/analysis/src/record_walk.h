// The walk of records through the scanner's blocks (record_walk.cpp), which
// the token reader's own members call: each a step over the reader's state,
// the reader's friend, kept out of the reader's public header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "stationdim/token_reader.h"
#include "token_masks.h"

namespace stationdim {

class RecordWalk {
 public:
  using Block = TokenReader::Block;

  // The line of the block's byte `offset`; the same where the walk takes
  // the block's tokens in order, counting the line feeds passed off.
  static long block_line(const TokenReader& r, unsigned offset);
  static long next_block_line(TokenReader& r, unsigned offset);
  static unsigned block_position(const TokenReader& r);
  // Hands the reader's position back from the block to the text.
  static void settle_block(TokenReader& r);

  // Finds and checks the tokens of the block at the reader's position.
  static bool load_block(TokenReader& r);
  static bool load_block_avx2(TokenReader& r);
  static bool load_block_avx2_here(TokenReader& r);
  static bool reload_block_avx2_here(TokenReader& r);
  static const char* block_start(TokenReader& r, std::size_t& available);
  static const char* block_text(TokenReader& r, std::size_t& available);
  static bool take_block(TokenReader& r, const char* p, std::size_t available,
                         const detail::BlockMasks& m);
  static void mark_general(const char* p, std::uint64_t faults, std::uint64_t others,
                           std::uint64_t starts, std::uint64_t ends, std::uint64_t& first,
                           std::uint64_t& taken_ends, std::uint64_t& general, unsigned& limit);

  // The values of the block's tokens.
  static double block_value(const TokenReader& r, unsigned start, unsigned end);
  static double token_value(const char* base, std::uint64_t points, std::uint64_t exps,
                            unsigned start, unsigned end);
  static double checked_token_value(const char* text, unsigned length, unsigned point,
                                    unsigned mark);
  static std::optional<Error> block_general(TokenReader& r, unsigned start, unsigned end,
                                            double* value);

  // Records: by bit deposit a block's share at once, or token by token.
  template <std::size_t Wanted>
  static std::optional<Error> read_records_by_blocks(TokenReader& r,
                                                     const BasicRecordRequest<Wanted>& request,
                                                     std::span<BasicRecordNumbers<Wanted>> records,
                                                     std::size_t& read);
  template <std::size_t Wanted>
  static std::optional<Error> walk_record(TokenReader& r, const BasicRecordRequest<Wanted>& request,
                                          BasicRecordNumbers<Wanted>& record, int count);
  // The text of each wanted number the line walk last converted, where it
  // has at most eight bytes (else 0), and its value: a year is converted
  // once, not once a record.
  template <std::size_t Wanted>
  struct LineMemo {
    std::array<std::uint64_t, Wanted> text{};
    std::array<double, Wanted> value{};
  };
  template <std::size_t Wanted>
  static double line_number(const char* p, const detail::LineMasks& m, const detail::LineTokens& t,
                            unsigned start, LineMemo<Wanted>& memo, std::size_t slot);
  // A request as the line walk takes it: the width, and for each slot the
  // index of its token among the line's (from 0), or NoToken.
  template <std::size_t Wanted>
  struct LinePlan {
    static constexpr unsigned NoToken = 64;
    unsigned width = 0;
    std::array<unsigned, Wanted> token{};
  };
  template <std::size_t Wanted>
  static LinePlan<Wanted> line_plan(const BasicRecordRequest<Wanted>& request);
  template <std::size_t Wanted>
  static bool take_line(const char* p, const detail::LineBytes& bytes, const LinePlan<Wanted>& plan,
                        BasicRecordNumbers<Wanted>& record, LineMemo<Wanted>& memo,
                        unsigned& length);
  template <std::size_t Wanted>
  static std::size_t take_lines(const char* data, std::size_t& begin, std::size_t end, long line,
                                const LinePlan<Wanted>& plan,
                                std::span<BasicRecordNumbers<Wanted>> records,
                                LineMemo<Wanted>& memo);
  template <std::size_t Wanted>
  static std::size_t read_line_records(TokenReader& r, const BasicRecordRequest<Wanted>& request,
                                       std::span<BasicRecordNumbers<Wanted>> records,
                                       LineMemo<Wanted>& memo);
  template <std::size_t Wanted>
  static bool read_record_by_blocks(TokenReader& r, const BasicRecordRequest<Wanted>& request,
                                    BasicRecordNumbers<Wanted>& record, int& count);
};

}  // namespace stationdim
