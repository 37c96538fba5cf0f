#include "stationdim/station_records.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "instruction_sets.h"
#include "stationdim/number_text.h"

namespace stationdim {
namespace {

// Years compare exactly, as doubles; a NaN year matches only for the check of
// the second pass, where it stands for the same text read again.
bool same_year(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

Error changed_file(const std::string& name, long line, std::string_view what) {
  std::string message = "file changed since the first pass: ";
  message += what;
  return Error{name, line, std::move(message)};
}

// A year run may not outgrow the int its count and its series length are.
constexpr int MaxRunRecords = INT_MAX / 2;

// A record of `year` joins the last run when the years are equal and opens
// a new run otherwise; false when the last run is full.
bool add_to_year_runs(std::vector<YearRun>& runs, double year) {
  if (runs.empty() || runs.back().year != year) {
    runs.push_back(YearRun{year, 1});
    return true;
  }
  if (runs.back().count == MaxRunRecords) return false;
  ++runs.back().count;
  return true;
}

Error full_year_run(const std::string& name, long line) {
  return Error{name, line,
               "more than " + std::to_string(MaxRunRecords) + " records in one year run"};
}

}  // namespace

namespace {

template <std::size_t Wanted>
Error incomplete_record(const TokenReader& file, const BasicRecordNumbers<Wanted>& numbers) {
  return Error{file.name(), numbers.line,
               "incomplete record: " + std::to_string(numbers.count) + " of " +
                   std::to_string(RecordWidth) + " numbers"};
}

}  // namespace

namespace {

// The place of the value in a record read with the year and
// `value_position` asked for: a value at the year's position is the year,
// and a position asked for twice, or none, leaves the second place 0.
std::size_t value_slot(int value_position) { return value_position == YearColumn ? 0 : 1; }

// The value of such a record; position 0 asks for none.
double record_value(const RecordNumbers& numbers, int value_position) {
  return value_position == 0 ? 0.0 : numbers.values[value_slot(value_position)];
}

// The request of a record with its date: four wanted numbers, of which a
// position asked for twice fills its first place only.
DatedRecordRequest dated_request(int value_position, bool last_line) {
  return DatedRecordRequest{.width = RecordWidth,
                            .convert = {YearColumn, value_position, MonthColumn, DayColumn},
                            .last_line = last_line};
}

// The number at `position` of a record read by `request` (0 for none).
double dated_value(const DatedRecordRequest& request, const DatedRecordNumbers& dated,
                   int position) {
  for (std::size_t slot = 0; slot < request.convert.size(); ++slot) {
    if (request.convert[slot] == position) return dated.values[slot];
  }
  return 0.0;
}

// A whole record read with its date as a station record and its date.
StationRecord dated_record(const DatedRecordRequest& request, const DatedRecordNumbers& dated,
                           RecordDate& date) {
  const int value_position = request.convert[1];
  date =
      RecordDate{dated_value(request, dated, MonthColumn), dated_value(request, dated, DayColumn)};
  return StationRecord{dated.values[0],
                       value_position == 0 ? 0.0 : dated_value(request, dated, value_position),
                       dated.line, dated.last_line};
}

// read_station_record, inlined into the walks over every record of a file.
[[gnu::always_inline]] inline std::optional<Error> next_station_record(
    TokenReader& file, std::optional<StationRecord>& record, int value_position, bool last_line,
    RecordDate* date) {
  record.reset();
  RecordNumbers numbers;
  if (date != nullptr) {
    const DatedRecordRequest request = dated_request(value_position, last_line);
    DatedRecordNumbers dated;
    if (auto error = file.read_record(request, dated)) return error;
    const StationRecord whole = dated_record(request, dated, *date);
    numbers = RecordNumbers{{whole.year, whole.value}, dated.line, dated.last_line, dated.count};
  } else {
    const RecordRequest request{
        .width = RecordWidth, .convert = {YearColumn, value_position}, .last_line = last_line};
    if (auto error = file.read_record(request, numbers)) return error;
    numbers.values[1] = record_value(numbers, value_position);
  }
  if (numbers.count == RecordWidth) {
    record = StationRecord{numbers.values[0], numbers.values[1], numbers.line, numbers.last_line};
  } else if (numbers.count > 0) {
    return incomplete_record(file, numbers);
  }
  return std::nullopt;
}

}  // namespace

std::optional<Error> read_station_record(TokenReader& file, std::optional<StationRecord>& record,
                                         int value_position, bool last_line, RecordDate* date) {
  return next_station_record(file, record, value_position, last_line, date);
}

namespace {

// Adds `values` to the compact values of `kept`, unless it has given up;
// past the budget, it gives up. Checked a batch at a time, the budget is
// overrun by a batch at most before it gives up, and gives up where it
// did value by value: the bytes only grow.
void keep_compact(KeptRecords& kept, std::span<const double> values) {
  if (kept.abandoned) return;
  kept.compact_values.push_back(values);
  if (kept.compact_values.bytes() > kept.budget) {
    kept.compact_values = CompactValues{};
    kept.abandoned = true;
  }
}

// Adds a record's value (and date) to `kept`, one at a time, as doubles
// or compact.
void keep_record(KeptRecords& kept, double value, const RecordDate* date) {
  if (kept.compact) {
    keep_compact(kept, std::span<const double>(&value, 1));
    return;
  }
  kept.values.push_back(value);
  if (date != nullptr) kept.record_dates.push_back(*date);
}

// The divisors of a compact value: 1, 10 and 100; code 3 marks another value.
constexpr double CompactDivisors[3] = {1.0, 10.0, 100.0};
constexpr std::uint32_t OtherValue = 3;
constexpr double CompactMantissaLimit = 536870912.0;  // 2^29

// The value of `mantissa` with divisor `digits`, as the readers convert a
// decimal of that many decimals: one correctly rounded division.
double compact_value(std::int32_t mantissa, std::uint32_t digits) {
  const double whole = static_cast<double>(mantissa);
  return digits == 0 ? whole : whole / CompactDivisors[digits];
}

}  // namespace

#if defined(__x86_64__)
namespace {

// The one-decimal codes of the four values at `values` into `codes`, as
// push_back makes them, and a bit for each value that has one (bit i for
// the i-th): the same products, sums, conversions and division, four at once.
[[gnu::target("avx2")]] unsigned four_one_decimal_codes(const double* values,
                                                        std::uint32_t* codes) {
  const __m256d value = _mm256_loadu_pd(values);
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d scaled = _mm256_mul_pd(value, _mm256_set1_pd(CompactDivisors[1]));
  // False for NaN, as in push_back; those not within are taken as 0.
  const __m256d within = _mm256_cmp_pd(_mm256_andnot_pd(sign, scaled),
                                       _mm256_set1_pd(CompactMantissaLimit), _CMP_LT_OQ);
  const __m256d inside = _mm256_and_pd(scaled, within);
  const __m256d half = _mm256_or_pd(_mm256_and_pd(inside, sign), _mm256_set1_pd(0.5));
  const __m128i mantissa = _mm256_cvttpd_epi32(_mm256_add_pd(inside, half));
  const __m256d back =
      _mm256_div_pd(_mm256_cvtepi32_pd(mantissa), _mm256_set1_pd(CompactDivisors[1]));
  const __m256i same = _mm256_cmpeq_epi64(_mm256_castpd_si256(back), _mm256_castpd_si256(value));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(codes),
                   _mm_or_si128(_mm_slli_epi32(mantissa, 2), _mm_set1_epi32(1)));
  // A value not within the limit comes back as +0, which it is not.
  return static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(same)));
}

// The codes of the groups of four of the `count` values at `values` into
// `codes`, from the first group on as long as all four of a group have one
// decimal; how many values that is. The codes of the group that stops it
// are written too, and are not counted.
[[gnu::target("avx2")]] std::size_t one_decimal_fours(const double* values, std::size_t count,
                                                      std::uint32_t* codes) {
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    if (four_one_decimal_codes(values + i, codes + i) != 0xf) break;
  }
  return i;
}

}  // namespace
#endif

void CompactValues::push_back(std::span<const double> values) {
  std::size_t i = 0;
#if defined(__x86_64__)
  if (detail::widest_instruction_set() == detail::InstructionSet::Avx2) {
    std::array<std::uint32_t, 256> codes;
    while (values.size() - i >= 4) {
      const std::size_t chunk = std::min(values.size() - i, codes.size());
      const std::size_t done = one_decimal_fours(values.data() + i, chunk, codes.data());
      last_.codes.insert(last_.codes.end(), codes.data(), codes.data() + done);
      i += done;
      // A group of four not all of one decimal, value by value.
      if (done < chunk - chunk % 4) {
        for (const std::size_t group_end = i + 4; i < group_end; ++i) push_back(values[i]);
      }
    }
  }
#endif
  for (; i < values.size(); ++i) push_back(values[i]);
}

void CompactValues::push_back(double value) {
  // One decimal first, which nearly every value of an archive has, whole
  // numbers included; any divisor that gives the value back will do.
  for (const std::uint32_t digits : {1u, 0u, 2u}) {
    const double scaled = value * CompactDivisors[digits];
    // NaN and infinities fail this test too.
    if (!(std::fabs(scaled) < CompactMantissaLimit)) continue;
    // The nearest whole number, or near enough: the test below decides.
    const auto mantissa = static_cast<std::int32_t>(scaled + std::copysign(0.5, scaled));
    if (std::bit_cast<std::uint64_t>(compact_value(mantissa, digits)) ==
        std::bit_cast<std::uint64_t>(value)) {
      last_.codes.push_back(static_cast<std::uint32_t>(mantissa) << 2 | digits);
      return;
    }
  }
  last_.codes.push_back(static_cast<std::uint32_t>(last_.others.size()) << 2 | OtherValue);
  last_.others.push_back(value);
}

namespace {

// The value of one code, with the piece's other values.
double code_value(std::uint32_t code, const std::vector<double>& others) {
  const std::uint32_t digits = code & 3;
  return digits == OtherValue ? others[code >> 2]
                              : compact_value(static_cast<std::int32_t>(code) >> 2, digits);
}

#if defined(__x86_64__)
// The lanes of 64 bits whose code, of the four of 32 bits in `digits`, has
// `d` decimals, marked: a mask to choose its divisor by.
[[gnu::target("avx2")]] inline __m256d digit_lanes(__m128i digits, int d) {
  return _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpeq_epi32(digits, _mm_set1_epi32(d))));
}

// The values of the first `count` codes at `codes` (a multiple of four),
// with the piece's other values, into `out`, as code_value gives them: the
// same conversions, and the same division (by 1, 10 or 100, where dividing
// by 1 changes nothing), four at once where none of the four is another
// value.
[[gnu::target("avx2")]] void decode_fours(const std::uint32_t* codes, std::size_t count,
                                          const std::vector<double>& others, double* out) {
  assert(count % 4 == 0);
  const __m128i digit_mask = _mm_set1_epi32(3);
  const __m128i other = _mm_set1_epi32(static_cast<int>(OtherValue));
  for (std::size_t i = 0; i < count; i += 4) {
    const __m128i code = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + i));
    const __m128i digits = _mm_and_si128(code, digit_mask);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(digits, other)) != 0) {
      for (std::size_t j = i; j < i + 4; ++j) out[j] = code_value(codes[j], others);
      continue;
    }
    const __m256d whole = _mm256_cvtepi32_pd(_mm_srai_epi32(code, 2));
    const __m256d divisor = _mm256_blendv_pd(
        _mm256_blendv_pd(_mm256_set1_pd(CompactDivisors[0]), _mm256_set1_pd(CompactDivisors[1]),
                         digit_lanes(digits, 1)),
        _mm256_set1_pd(CompactDivisors[2]), digit_lanes(digits, 2));
    _mm256_storeu_pd(out + i, _mm256_div_pd(whole, divisor));
  }
}
#endif

}  // namespace

void CompactValues::Piece::decode(std::size_t first, std::size_t count, double* out) const {
  assert(first + count <= codes.size());
  const std::uint32_t* const from = codes.data() + first;
  std::size_t i = 0;
#if defined(__x86_64__)
  if (detail::widest_instruction_set() == detail::InstructionSet::Avx2) {
    i = count - count % 4;
    decode_fours(from, i, others, out);
  }
#endif
  for (; i < count; ++i) out[i] = code_value(from[i], others);
}

void CompactValues::copy(std::size_t first, std::size_t count, std::vector<double>& out) const {
  assert(first + count <= size());
  out.resize(count);
  std::size_t start = 0;  // of the piece in hand
  auto from_piece = [&](const Piece& piece) {
    const std::size_t end = start + piece.codes.size();
    if (first < end && count > 0) {
      const std::size_t taken = std::min(count, end - first);
      piece.decode(first - start, taken, out.data() + (out.size() - count));
      first += taken;
      count -= taken;
    }
    start = end;
  };
  for (const Piece& piece : earlier_) from_piece(piece);
  from_piece(last_);
}

void CompactValues::append(CompactValues&& more) {
  if (more.size() == 0) return;
  if (size() > 0) {
    earlier_size_ += last_.codes.size();
    earlier_bytes_ += last_.bytes();
    earlier_.push_back(std::move(last_));
  }
  for (Piece& piece : more.earlier_) {
    earlier_size_ += piece.codes.size();
    earlier_bytes_ += piece.bytes();
    earlier_.push_back(std::move(piece));
  }
  last_ = std::move(more.last_);
  more = CompactValues{};
}

void CompactValues::clear() {
  earlier_.clear();
  earlier_size_ = 0;
  earlier_bytes_ = 0;
  last_.codes.clear();
  last_.others.clear();
}

namespace {

// The first pass's warnings, made out of its loop: the loop keeps a small
// frame and its registers for the records.
[[gnu::noinline, gnu::cold]] Error record_inside_line(const std::string& name, long line) {
  return Error{name, line,
               "record starts inside a line: the file may not hold " + std::to_string(RecordWidth) +
                   " numbers a record"};
}

[[gnu::noinline, gnu::cold]] Error year_not_a_number(const std::string& name, long line) {
  return Error{name, line, "year is not a number: each such record is a year run of its own"};
}

// Every record of `file` as `request` reads them, a batch at a time: the
// whole ones of a batch handed to `take` at once, which may stop them with
// an error, as may a last record of fewer numbers.
template <std::size_t Wanted, typename Take>
std::optional<Error> take_records(TokenReader& file, const BasicRecordRequest<Wanted>& request,
                                  Take take) {
  std::array<BasicRecordNumbers<Wanted>, 256> batch;
  for (std::size_t read = batch.size(); read == batch.size();) {
    const std::optional<Error> error =
        file.read_records(request, std::span<BasicRecordNumbers<Wanted>>(batch), read);
    // A batch stops at a record of fewer numbers, the text's end.
    const bool cut = read > 0 && batch[read - 1].count < RecordWidth;
    const std::size_t whole = cut ? read - 1 : read;
    if (auto full = take(std::span<const BasicRecordNumbers<Wanted>>(batch.data(), whole))) {
      return full;
    }
    if (cut) {
      if (batch[whole].count > 0) return incomplete_record(file, batch[whole]);
      return error;
    }
    if (error) return error;
  }
  return std::nullopt;
}

// The year runs of a first pass, record by record, with its warnings, each
// given once.
class YearRunScan {
 public:
  YearRunScan(const TokenReader& file, std::vector<YearRun>& runs, std::vector<Error>& warnings)
      : file_(file), runs_(runs), warnings_(warnings) {}

  // A whole record of `year` whose numbers stand on lines `line` to
  // `last_line`; an error when its run is full.
  std::optional<Error> add(double year, long line, long last_line) {
    if (line == previous_last_line_ && !warned_inside_line_) {
      warned_inside_line_ = true;
      warnings_.push_back(record_inside_line(file_.name(), line));
    }
    previous_last_line_ = last_line;
    if (std::isnan(year) && !warned_nan_year_) {
      warned_nan_year_ = true;
      warnings_.push_back(year_not_a_number(file_.name(), line));
    }
    if (!add_to_year_runs(runs_, year)) return full_year_run(file_.name(), line);
    return std::nullopt;
  }

  // The whole records at the start of `records` that join the last run as
  // add would take them, with nothing to warn of: of its year, each on a
  // line after the last of the one before. How many; 0 where their run
  // would outgrow its count, for add to say so at the record.
  template <std::size_t Wanted>
  std::size_t add_stretch(std::span<const BasicRecordNumbers<Wanted>> records) {
    if (runs_.empty()) return 0;
    YearRun& run = runs_.back();
    long last_line = previous_last_line_;
    std::size_t taken = 0;
    for (; taken < records.size(); ++taken) {
      const BasicRecordNumbers<Wanted>& numbers = records[taken];
      if (numbers.values[0] != run.year || numbers.line == last_line) break;
      last_line = numbers.last_line;
    }
    if (taken > static_cast<std::size_t>(MaxRunRecords - run.count)) return 0;
    run.count += static_cast<int>(taken);
    previous_last_line_ = last_line;
    return taken;
  }

 private:
  const TokenReader& file_;
  std::vector<YearRun>& runs_;
  std::vector<Error>& warnings_;
  long previous_last_line_ = 0;
  bool warned_inside_line_ = false;
  bool warned_nan_year_ = false;
};

// The values of `records` at `slot` into `kept`, a batch at once.
void keep_values(KeptRecords& kept, std::span<const RecordNumbers> records, std::size_t slot) {
  std::array<double, 256> values;
  assert(records.size() <= values.size());
  for (std::size_t i = 0; i < records.size(); ++i) values[i] = records[i].values[slot];
  const std::span<const double> taken(values.data(), records.size());
  if (kept.compact) {
    keep_compact(kept, taken);
  } else {
    kept.values.insert(kept.values.end(), taken.begin(), taken.end());
  }
}

}  // namespace

std::optional<Error> scan_year_runs(TokenReader& file, std::vector<YearRun>& runs,
                                    std::vector<Error>& warnings, KeptRecords* kept) {
  runs.clear();
  if (kept != nullptr) {
    kept->values.clear();
    kept->record_dates.clear();
    kept->compact_values.clear();
    kept->abandoned = false;
  }
  const int value_position = kept != nullptr ? kept->value_position : 0;
  YearRunScan scan(file, runs, warnings);
  // Records a batch at a time, in the reader's own loop. Without `kept`
  // the years alone: the values stay text.
  if (kept == nullptr || !kept->dates) {
    const RecordRequest request{
        .width = RecordWidth, .convert = {YearColumn, value_position}, .last_line = true};
    const std::size_t slot = value_slot(value_position);
    auto take = [&](std::span<const RecordNumbers> records) -> std::optional<Error> {
      if (kept != nullptr) keep_values(*kept, records, slot);
      // Nearly every record joins the run of the one before.
      for (std::size_t i = scan.add_stretch(records); i < records.size();) {
        const RecordNumbers& numbers = records[i++];
        if (auto full = scan.add(numbers.values[0], numbers.line, numbers.last_line)) return full;
        i += scan.add_stretch(records.subspan(i));
      }
      return std::nullopt;
    };
    if (auto error = take_records(file, request, take)) return error;
  } else {
    const DatedRecordRequest request = dated_request(value_position, true);
    auto take = [&](std::span<const DatedRecordNumbers> records) -> std::optional<Error> {
      for (const DatedRecordNumbers& numbers : records) {
        RecordDate date;
        const StationRecord record = dated_record(request, numbers, date);
        keep_record(*kept, record.value, &date);
        if (auto full = scan.add(record.year, record.line, record.last_line)) return full;
      }
      return std::nullopt;
    };
    if (auto error = take_records(file, request, take)) return error;
  }
  if (runs.empty()) return Error{file.name(), 0, "no station records"};
  if (file.ignored_text()) warnings.push_back(*file.ignored_text());
  return std::nullopt;
}

std::optional<Error> fractional_year(const std::string& name, std::span<const YearRun> runs) {
  for (const YearRun& run : runs) {
    if (std::isfinite(run.year) && std::floor(run.year) != run.year) {
      return Error{name, 0,
                   "year " + format_number(run.year) +
                       " is not a whole number: the file may not hold its years at position " +
                       std::to_string(YearColumn) + "; its records are a year run all the same"};
    }
  }
  return std::nullopt;
}

std::optional<Error> year_runs(std::span<const double> years, const std::string& name,
                               std::vector<YearRun>& runs) {
  runs.clear();
  for (double year : years) {
    if (!add_to_year_runs(runs, year)) return full_year_run(name, 0);
  }
  return std::nullopt;
}

void append_kept(KeptRecords& kept, KeptRecords&& more) {
  kept.compact_values.append(std::move(more.compact_values));
  kept.values.insert(kept.values.end(), more.values.begin(), more.values.end());
  kept.record_dates.insert(kept.record_dates.end(), more.record_dates.begin(),
                           more.record_dates.end());
  more.values = {};
  more.record_dates = {};
}

bool join_year_runs(std::vector<YearRun>& runs, std::span<const YearRun> more) {
  if (more.empty()) return true;
  std::size_t from = 0;
  if (!runs.empty() && runs.back().year == more.front().year) {
    if (more.front().count > MaxRunRecords - runs.back().count) return false;
    runs.back().count += more.front().count;
    from = 1;
  }
  runs.insert(runs.end(), more.begin() + static_cast<std::ptrdiff_t>(from), more.end());
  return true;
}

std::optional<Error> read_run_values(TokenReader& file, const YearRun& run,
                                     std::vector<double>& values, int value_position,
                                     std::vector<RecordDate>* dates) {
  values.resize(static_cast<std::size_t>(run.count));
  if (dates != nullptr) dates->clear();
  for (double& value : values) {
    std::optional<StationRecord> record;
    RecordDate date;
    if (auto error = next_station_record(file, record, value_position, false,
                                         dates != nullptr ? &date : nullptr)) {
      return error;
    }
    if (!record) return changed_file(file.name(), file.line(), "fewer records");
    if (!same_year(record->year, run.year)) {
      return changed_file(
          file.name(), record->line,
          "year " + format_number(record->year) + " where " + format_number(run.year) + " was");
    }
    value = record->value;
    if (dates != nullptr) dates->push_back(date);
  }
  return std::nullopt;
}

std::optional<Error> check_end_of_records(TokenReader& file) {
  std::optional<Token> token;
  if (auto error = file.next(token)) return error;
  if (token) return changed_file(file.name(), token->line, "more records");
  return std::nullopt;
}

}  // namespace stationdim
