/*
 * Estimates the fractal dimension of one series per operand, or of standard input when none is
 * named, and prints it as a bare number, a fit line, or tables of the curve and the scan. Each
 * operand is opened, read into a vector of doubles by one of two routes, whole text in lines or a
 * stream of tokens, and passed to the report. The report is shared by all operands, so that it can
 * separate their tables. An operand that cannot be read is reported and the next one is tried.
 */
#include "stationdim/program/series_program.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "stationdim/higuchi.h"
#include "stationdim/natural_log.h"
#include "stationdim/number_text.h"
#include "stationdim/program/curve_file.h"
#include "stationdim/series_text.h"

namespace stationdim {
namespace {

constexpr std::string_view StandardInput = "standard input";

// Room for the samples of a regular file of `bytes`: a sample takes two bytes
// at least, and pages reserved but never written take no memory.
std::size_t samples_at_most(Disk& disk, std::FILE* file) {
  struct stat status {};
  // A pipe or a terminal has no size to go by: 0 reserves nothing, and the vector grows as samples
  // arrive.
  if (disk.fstat(fileno(file), status) != 0 || !S_ISREG(status.st_mode)) return 0;
  constexpr std::size_t Cap = std::size_t{1} << 28;
  // The last sample may lack a separator, hence the + 1: the 5 bytes of "1 2 3" give 5 / 2 + 1 =
  // 3. The cap limits the reservation, not the series.
  return std::min(static_cast<std::size_t>(status.st_size) / 2 + 1, Cap);
}

// The layout of the series in lines, where the options ask for one: a
// delimiter, a header or missing values.
std::optional<SeriesLayout> lines_layout(const ProgramOptions& options) {
  // A field number alone does not ask for lines: the token reader can pick a field by itself.
  if (options.delimiter == 0 && !options.header && options.rule.missing_codes.empty() &&
      !options.rule.drop && !options.rule.gaps) {
    return std::nullopt;
  }
  return SeriesLayout{
      options.delimiter,          options.header,    options.field,    options.series.field_name,
      options.rule.missing_codes, options.rule.drop, options.rule.gaps};
}

// The whole text of `file`.
std::optional<Error> read_text(std::FILE* file, const std::string& name, std::string& text) {
  char buffer[1 << 16];
  for (;;) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    text.append(buffer, got);
    // A short read means either the end or an error; only ferror below tells them apart.
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file)) return system_error("read", name, errno);
  return std::nullopt;
}

std::optional<Error> read_input(Disk& disk, std::FILE* file, const std::string& name,
                                const ProgramOptions& options, std::vector<double>& series) {
  // Both routes allocate in proportion to the input, so running out of memory becomes this input's
  // error and the remaining operands still get their turn.
  try {
    if (std::optional<SeriesLayout> layout = lines_layout(options)) {
      std::string text;
      if (auto error = read_text(file, name, text)) return error;
      return read_series_lines(text, name, *layout, series);
    }
    series.reserve(samples_at_most(disk, file));
    TokenReader text(file, name);
    return options.field == 0 ? read_series(text, series)
                              : read_series_field(text, options.field, series);
  } catch (const std::bad_alloc&) {
    return Error{name, 0, "out of memory"};
  }
}

// The series of one operand, "-" for standard input. A pipe is read as a
// file is (higuchi <(command)), so the open waits for its writer.
std::optional<Error> read_operand(Disk& disk, const std::string& operand,
                                  const ProgramOptions& options, std::string& name,
                                  std::vector<double>& series) {
  if (operand == "-") {
    name = StandardInput;
    return read_input(disk, stdin, name, options, series);
  }
  name = operand;
  const int descriptor = disk.open(operand, O_RDONLY | O_CLOEXEC, 0);
  if (descriptor < 0) return system_error("open", operand, errno);
  std::FILE* file = ::fdopen(descriptor, "rb");
  if (file == nullptr) {
    // Kept before the close, which may overwrite errno.
    const int reason = errno;
    (void)disk.close(descriptor);
    return system_error("open", operand, reason);
  }
  // From here the stream owns the descriptor, so fclose closes both.
  std::optional<Error> error = read_input(disk, file, name, options, series);
  (void)std::fclose(file);  // only read: nothing is lost
  return error;
}

class SeriesReport {
 public:
  SeriesReport(const ProgramOptions& options, bool several, Console& console)
      : options_(options), several_(several), console_(console) {}

  void fit_header() {
    std::string header = "# dimension stderr r2 intercept kmax n";
    if (several_) header += " file";
    console_.print(header + "\n");
  }

  void report(const std::string& name, std::span<const double> series) {
    // A copy for this series, since the options are shared by all of them.
    int kmax = options_.kmax;
    std::vector<double> curve;
    const HiguchiEstimate estimate =
        higuchi_dimension(series, kmax, curve, options_.rule.nan_samples());
    if (estimate.kmax_lowered) console_.warning(Error{name, 0, std::string(KmaxMessage)});
    if (!estimate.defined()) {
      console_.warning(Error{name, 0, undefined_reason(estimate, "samples")});
    }
    // The tables replace the bare dimension, but not the fit line, which follows them when both
    // are asked for.
    const bool table = options_.series.curve || options_.series.scan;
    if (table) begin_block(name);
    if (options_.series.curve) print_curve(series, curve);
    if (options_.series.scan) print_scan(estimate, curve);
    if (options_.series.fit) {
      print_fit(name, estimate, curve);
    } else if (!table) {
      std::string line = format_number(estimate.dimension);
      if (several_) line += "  " + name;
      console_.print(line + "\n");
    }
  }

 private:
  // With several series, each table is a block of its own, as gnuplot's
  // "index" takes them: two empty lines apart, headed by its file's name.
  void begin_block(const std::string& name) {
    if (!several_) return;
    // The empty lines go before every block but the first, so the output does not end with them.
    console_.print((blocks_++ > 0 ? "\n\n# " : "# ") + name + "\n");
  }

  // k, L(k), ln k and ln(1/L(k)), one line per interval.
  void print_curve(std::span<const double> series, std::span<const double> curve) {
    std::vector<double> lengths;
    // The curve holds 1/L(k), as its logarithm in the last column shows, so the lengths are
    // computed anew, for just as many intervals as the curve has. Index i stands for k = i + 1.
    higuchi_lengths(series, static_cast<int>(curve.size()), lengths, options_.rule.nan_samples());
    std::string text;
    for (std::size_t i = 0; i < curve.size(); ++i) {
      text += std::to_string(i + 1) + ' ';
      append_number(text, lengths[i]);
      text += ' ';
      append_number(text, natural_log(static_cast<double>(i + 1)));
      text += ' ';
      append_number(text, natural_log(curve[i]));
      text += '\n';
    }
    console_.print(text);
  }

  // The dimension for every kmax from 2 up, one line each.
  void print_scan(const HiguchiEstimate& estimate, std::span<const double> curve) {
    const std::vector<double> dimensions = scan_dimensions(estimate, curve);
    std::string text;
    for (std::size_t i = 0; i < dimensions.size(); ++i) {
      // A line needs two points, so the first entry belongs to kmax 2: index 3 is printed as 5.
      text += std::to_string(i + 2) + ' ';
      append_number(text, dimensions[i]);
      text += '\n';
    }
    console_.print(text);
  }

  void print_fit(const std::string& name, const HiguchiEstimate& estimate,
                 std::span<const double> curve) {
    const LineFit fit = fit_estimate(estimate, curve);
    std::string line;
    // The order must match fit_header. The slope stands under "dimension": where L(k) falls as k
    // to the power -D, ln(1/L(k)) rises with ln k at slope D.
    for (double value : {fit.slope, fit.slope_error, fit.r_squared, fit.intercept}) {
      append_number(line, value);
      line += ' ';
    }
    // The kmax printed is the curve's length, not the option's value, which may have been lowered
    // for a short series.
    line += std::to_string(curve.size()) + ' ' + std::to_string(estimate.samples);
    if (several_) line += ' ' + name;
    console_.print(line + "\n");
  }

  // Held by reference, like the console: both must outlive the report.
  const ProgramOptions& options_;
  bool several_;
  Console& console_;
  int blocks_ = 0;
};

}  // namespace

int run_series_program(int argc, char** argv, const ProgramInfo& info, Disk& disk) {
  Console console{std::string(info.name)};
  std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  ProgramOptions options;
  if (auto status = handle_command_line(arguments, info, console, options)) return *status;
  std::vector<std::string> operands = options.files;
  if (operands.empty()) operands.emplace_back("-");
  // The count of operands decides whether names are shown, so a lone readable file among several
  // is still named.
  SeriesReport report(options, operands.size() > 1, console);
  // Printed once, ahead of the loop, so it appears even if no operand can be read.
  if (options.series.fit) report.fit_header();
  for (const std::string& operand : operands) {
    std::string name;
    std::vector<double> series;
    if (auto error = read_operand(disk, operand, options, name, series)) {
      console.error(*error);
      continue;
    }
    report.report(name, series);
  }
  console.finish();
  return console.exit_status();
}

}  // namespace stationdim
