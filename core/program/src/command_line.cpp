/*
 * Turns a program's arguments into a filled ProgramOptions, or into an exit status when the run
 * should end at once. The accepted options come from the rows of ProgramInfo: option_names reads
 * each row's synopsis text, the long and short option parsers look for a match, and apply checks
 * the value and stores it by the row's setting. Errors travel back as optional strings, where
 * nothing means success, and the first one stops the parse. handle_command_line resets the
 * options, runs the parser, and prints the error, the usage or the version.
 */
#include "stationdim/program/command_line.h"

#include <charconv>
#include <string>

#include "stationdim/number_text.h"
#include "stationdim/version.h"

namespace stationdim {
namespace {

// The numbers of a comma-separated list, each in the suite's number form.
std::optional<std::vector<double>> number_list(std::string_view text) {
  std::vector<double> numbers;
  for (;;) {
    const std::size_t comma = text.find(',');
    // Without a comma the count is npos, so the piece is the whole rest. "-99,-999" gives -99,
    // drops four characters, then gives -999 and returns. One piece that fails to parse rejects
    // the whole list.
    std::optional<double> number = parse_number(text.substr(0, comma));
    if (!number) return std::nullopt;
    numbers.push_back(*number);
    if (comma == std::string_view::npos) return numbers;
    text.remove_prefix(comma + 1);
  }
}

// The whole of `text` as a decimal integer from `low` to `high`.
std::optional<int> whole_number(std::string_view text, int low, int high) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that doesn't fit, so "12x" is caught only by comparing
  // `end` with the end of the text. Empty text, a leading '+' and overflow set `error`.
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Good for one parse: the flags are never reset, and the references to info and options must
// outlive the parser.
class Parser {
 public:
  Parser(const ProgramInfo& info, ProgramOptions& options) : info_(info), options_(options) {}

  // An error message, or nothing.
  std::optional<std::string> parse(std::span<char* const> arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      std::string_view text(arguments[i]);
      // Advancing the loop's own index keeps a value from being read again as an option or
      // operand. The value is taken whatever it looks like, so a negative number can follow its
      // option as a separate argument.
      auto next = [&]() -> std::optional<std::string_view> {
        if (i + 1 >= arguments.size()) return std::nullopt;
        return std::string_view(arguments[++i]);
      };
      std::optional<std::string> error;
      // An empty argument doesn't start with '-', so it is an operand too. A lone "-" has to be
      // caught here, since short_option reads the first character after the dash.
      if (only_operands_ || text == "-" || !text.starts_with('-')) {
        error = operand(text);
      } else if (text == "--") {
        only_operands_ = true;
      } else if (text.starts_with("--")) {
        error = long_option(text.substr(2), next);
      } else {
        error = short_option(text.substr(1), next);
      }
      if (error) return error;
    }
    // Checks between options wait until every argument is read, so the order in which they were
    // given doesn't matter. They apply even when help or the version was asked for.
    if (options_.summary.trend && options_.table.empty()) {
      return std::string("option '--trend' adds its columns to --table=FILE: give both");
    }
    if (options_.rule.gaps && options_.rule.drop) {
      return std::string(
          "options '--gaps' and '--drop-missing' exclude each other: a missing "
          "value either keeps its place or is left out");
    }
    if (!options_.series.field_name.empty() && !options_.header) {
      return "invalid value '" + quote_for_diagnostic(options_.series.field_name) +
             "' for --field: a column name needs --header";
    }
    return std::nullopt;
  }

  bool help = false;
  bool version = false;

 private:
  template <typename Next>
  std::optional<std::string> long_option(std::string_view body, Next& next) {
    // Only the first '=' separates, so "--table=a=b" gives the name "table" and the value "a=b".
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    std::optional<std::string_view> value;
    // "--table=" gives an empty value, which differs from no value: the next argument is not
    // consumed, and apply decides whether empty is allowed.
    if (equals != std::string_view::npos) value = body.substr(equals + 1);
    for (const OptionRow& row : info_.rows) {
      const std::optional<OptionNames> known = option_names(row);
      // Names must match in full, with no abbreviations, and the first matching row wins.
      if (!known || known->long_name != name) continue;
      if (!known->takes_value) {
        if (value) return "option '--" + std::string(name) + "' takes no value";
        return apply(row.setting, *known, "");
      }
      if (!value) value = next();
      if (!value) return "option '--" + std::string(name) + "' needs a value";
      return apply(row.setting, *known, *value);
    }
    return "unrecognized option '--" + quote_for_diagnostic(name) + "'";
  }

  template <typename Next>
  std::optional<std::string> short_option(std::string_view body, Next& next) {
    for (const OptionRow& row : info_.rows) {
      const std::optional<OptionNames> known = option_names(row);
      if (!known || known->short_name == 0 || body.front() != known->short_name) continue;
      std::optional<std::string_view> value;
      // The rest of the argument is the value as it stands: "-j4" gives "4", while "-j=4" gives
      // "=4", which is no integer.
      if (body.size() > 1) value = body.substr(1);
      if (!value) value = next();
      if (!value) return std::string("option '-") + known->short_name + "' needs a value";
      return apply(row.setting, *known, *value);
    }
    return "unrecognized option '-" + quote_for_diagnostic(body) + "'";
  }

  // Whether the program takes the option that sets `setting`.
  bool takes(Setting setting) const {
    for (const OptionRow& row : info_.rows) {
      if (row.setting == setting) return true;
    }
    return false;
  }

  // Each value is checked before it is stored, so a refused one leaves its option as it was. The
  // messages name the long form even if the short one was typed.
  std::optional<std::string> apply(Setting setting, const OptionNames& known,
                                   std::string_view value) {
    auto invalid = [&](std::string_view wanted) {
      return "invalid value '" + quote_for_diagnostic(value) + "' for --" +
             std::string(known.long_name) + ": " + std::string(wanted);
    };
    switch (setting) {
      // Not reached from the option parsers, because option_names gives nothing for such a row.
      case Setting::None:
        break;
      case Setting::Help:
        help = true;
        break;
      case Setting::Version:
        version = true;
        break;
      case Setting::Kmax: {
        std::optional<int> kmax = whole_number(value, 2, MaxKmax);
        if (!kmax) return invalid("an integer from 2 to " + std::to_string(MaxKmax) + " is wanted");
        options_.kmax = *kmax;
        break;
      }
      case Setting::Field: {
        // The number is tried first. Text that is numeric but out of range, such as "0" or "1.5",
        // gets the range message and is not taken for a column name.
        std::optional<int> field = whole_number(value, 1, info_.max_field);
        // A column name, which --header makes known.
        if (!field && takes(Setting::Header) && !value.empty() && !parse_number(value)) {
          options_.series.field_name = std::string(value);
          options_.field = 0;
          break;
        }
        if (!field) {
          return invalid("an integer from 1 to " + std::to_string(info_.max_field) + " is wanted");
        }
        options_.field = *field;
        // Number and name replace each other, so the last --field given decides. A name left
        // behind would also make parse demand --header.
        options_.series.field_name.clear();
        break;
      }
      case Setting::Directory:
        if (value.empty()) return invalid("a folder is wanted");
        options_.directory = std::string(value);
        break;
      case Setting::Output:
        if (value.empty()) return invalid("a folder is wanted");
        options_.output = std::string(value);
        break;
      case Setting::Jobs: {
        std::optional<int> jobs = whole_number(value, 0, MaxJobs);
        if (!jobs) return invalid("an integer from 0 to " + std::to_string(MaxJobs) + " is wanted");
        options_.jobs = *jobs;
        break;
      }
      case Setting::Curve:
        options_.series.curve = true;
        break;
      case Setting::Fit:
        options_.series.fit = true;
        break;
      case Setting::Scan:
        options_.series.scan = true;
        break;
      case Setting::Missing: {
        std::optional<std::vector<double>> codes = number_list(value);
        if (!codes) return invalid("numbers separated by commas are wanted");
        // Appended, not assigned: repeating the option adds to the codes given before.
        std::vector<double>& all = options_.rule.missing_codes;
        all.insert(all.end(), codes->begin(), codes->end());
        break;
      }
      case Setting::Drop:
        options_.rule.drop = true;
        break;
      case Setting::Gaps:
        options_.rule.gaps = true;
        break;
      case Setting::MinValid: {
        if (value == "wmo") {
          options_.rule.wmo = true;
          break;
        }
        std::optional<double> percent = parse_number(value);
        // The comparison is negated so that NaN, for which both tests are false, is refused as
        // well.
        if (!percent || !(*percent >= 0.0 && *percent <= 100.0)) {
          return invalid("a percentage from 0 to 100, or wmo, is wanted");
        }
        options_.rule.min_valid_percent = *percent;
        break;
      }
      case Setting::Delimiter:
        // The size counts bytes, so a character that takes several in UTF-8 is refused.
        if (value.size() != 1 || value == "\n") return invalid("one character is wanted");
        options_.delimiter = value.front();
        break;
      case Setting::Header:
        options_.header = true;
        break;
      case Setting::NoProgress:
        options_.progress = false;
        break;
      case Setting::Element:
      case Setting::Stations:
      case Setting::IdColumn:
      case Setting::DateColumn:
      case Setting::ValueColumn: {
        if (value.empty()) return invalid("a name is wanted");
        *text_setting(setting) = std::string(value);
        break;
      }
      case Setting::KeepSuspect:
        options_.imports.keep_suspect = true;
        break;
      case Setting::Force:
        options_.imports.force = true;
        break;
      case Setting::Table:
        if (value.empty()) return invalid("a file name is wanted");
        options_.table = std::string(value);
        break;
      case Setting::Trend:
        options_.summary.trend = true;
        break;
      case Setting::Limit: {
        std::optional<double> limit = parse_number(value);
        // Written as a negation to refuse NaN, while infinity passes.
        if (!limit || !(*limit >= 0.0)) return invalid("a number of at least 0, or inf, is wanted");
        options_.rule.limit = *limit;
        break;
      }
    }
    return std::nullopt;
  }

  // Where an option whose value is a name goes.
  std::string* text_setting(Setting setting) {
    switch (setting) {
      case Setting::Element:
        return &options_.imports.element;
      case Setting::Stations:
        return &options_.imports.stations_file;
      case Setting::IdColumn:
        return &options_.imports.id_column;
      case Setting::DateColumn:
        return &options_.imports.date_column;
      // Stands for ValueColumn, but would catch any other setting too. A new setting routed here
      // from apply needs its own case, or it overwrites the value column.
      default:
        return &options_.imports.value_column;
    }
  }

  std::optional<std::string> operand(std::string_view text) {
    if (!info_.operands) {
      return "unexpected argument '" + quote_for_diagnostic(text) + "'";
    }
    options_.files.emplace_back(text);
    return std::nullopt;
  }

  const ProgramInfo& info_;
  ProgramOptions& options_;
  // Set by "--" and kept for the rest of the arguments, so that names starting with '-' can be
  // given as operands.
  bool only_operands_ = false;
};

}  // namespace

// The help text is the definition of the option, so editing a synopsis changes what is accepted.
// "-C, --directory=DIR" gives the short name 'C', the long name "directory" and, because of the
// '=', a value.
std::optional<OptionNames> option_names(const OptionRow& row) {
  if (row.setting == Setting::None) return std::nullopt;
  // "-C, --directory=DIR", "-j, --jobs=N", "    --no-progress", "--kmax=K"
  std::string_view synopsis = row.synopsis;
  while (synopsis.starts_with(' ')) synopsis.remove_prefix(1);
  OptionNames names;
  if (synopsis.size() > 1 && synopsis[0] == '-' && synopsis[1] != '-') {
    names.short_name = synopsis[1];
    const std::size_t comma = synopsis.find(", ");
    // A synopsis with no ", " after its short name becomes empty, and the next check then drops
    // the row: an option needs a long name.
    synopsis = comma == std::string_view::npos ? std::string_view() : synopsis.substr(comma + 2);
  }
  if (!synopsis.starts_with("--")) return std::nullopt;
  synopsis.remove_prefix(2);
  const std::size_t equals = synopsis.find('=');
  names.long_name = synopsis.substr(0, equals);
  names.takes_value = equals != std::string_view::npos;
  return names;
}

// Nothing means the program should go on with `options`. Otherwise the result is the exit status:
// 2 for a bad command line, or the console's own after help or version.
std::optional<int> handle_command_line(std::span<char* const> arguments, const ProgramInfo& info,
                                       Console& console, ProgramOptions& options) {
  options = ProgramOptions{};
  // Must come before the parse, so that --field can override the default.
  options.field = info.default_field;
  Parser parser(info, options);
  if (std::optional<std::string> error = parser.parse(arguments)) {
    console.error(Error{"", 0, *error});
    console.hint("Try '" + std::string(info.name) + " --help'.");
    return 2;
  }
  if (!parser.help && !parser.version) return std::nullopt;
  // Help wins when both were asked for.
  if (parser.help) {
    console.print(info.usage);
  } else {
    console.print(std::string(info.name) + ' ' + SuiteVersion + '\n');
  }
  // Flushing comes before the status is read, because a failed write to standard output may show
  // only then and must still count.
  console.finish();
  return console.exit_status();
}

}  // namespace stationdim
