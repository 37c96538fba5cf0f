#include "stationdim/program/command_line.h"

#include <charconv>
#include <string>

#include "stationdim/number_text.h"
#include "stationdim/version.h"

namespace stationdim {
namespace {

struct OptionName {
  std::string_view long_name;  // without "--"
  char short_name;             // 0 for none
  ProgramOption option;
  bool takes_value;
};

constexpr OptionName OptionNames[] = {
    {"kmax", 0, KmaxOption, true},
    {"field", 0, FieldOption, true},
    {"directory", 'C', DirectoryOption, true},
    {"curve", 0, CurveOption, false},
    {"fit", 0, FitOption, false},
    {"scan", 0, ScanOption, false},
    {"jobs", 'j', JobsOption, true},
};

// The whole of `text` as a decimal integer from `low` to `high`.
std::optional<int> whole_number(std::string_view text, int low, int high) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

class Parser {
 public:
  Parser(const ProgramInfo& info, ProgramOptions& options) : info_(info), options_(options) {}

  // An error message, or nothing.
  std::optional<std::string> parse(std::span<char* const> arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      std::string_view text(arguments[i]);
      auto next = [&]() -> std::optional<std::string_view> {
        if (i + 1 >= arguments.size()) return std::nullopt;
        return std::string_view(arguments[++i]);
      };
      std::optional<std::string> error;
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
    return std::nullopt;
  }

  bool help = false;
  bool version = false;

 private:
  template <typename Next>
  std::optional<std::string> long_option(std::string_view body, Next& next) {
    const std::size_t equals = body.find('=');
    const std::string_view name = body.substr(0, equals);
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos) value = body.substr(equals + 1);
    if (name == "help" || name == "version") {
      if (value) return "option '--" + std::string(name) + "' takes no value";
      (name == "help" ? help : version) = true;
      return std::nullopt;
    }
    for (const OptionName& known : OptionNames) {
      if (known.long_name != name || (info_.options & known.option) == 0) continue;
      if (!known.takes_value) {
        if (value) return "option '--" + std::string(name) + "' takes no value";
        return apply(known, "");
      }
      if (!value) value = next();
      if (!value) return "option '--" + std::string(name) + "' needs a value";
      return apply(known, *value);
    }
    return "unrecognized option '--" + quote_for_diagnostic(name) + "'";
  }

  template <typename Next>
  std::optional<std::string> short_option(std::string_view body, Next& next) {
    for (const OptionName& known : OptionNames) {
      if (known.short_name == 0 || body.front() != known.short_name ||
          (info_.options & known.option) == 0) {
        continue;
      }
      std::optional<std::string_view> value;
      if (body.size() > 1) value = body.substr(1);
      if (!value) value = next();
      if (!value) return std::string("option '-") + known.short_name + "' needs a value";
      return apply(known, *value);
    }
    return "unrecognized option '-" + quote_for_diagnostic(body) + "'";
  }

  std::optional<std::string> apply(const OptionName& known, std::string_view value) {
    auto invalid = [&](std::string_view wanted) {
      return "invalid value '" + quote_for_diagnostic(value) + "' for --" +
             std::string(known.long_name) + ": " + std::string(wanted);
    };
    switch (known.option) {
      case KmaxOption: {
        std::optional<int> kmax = whole_number(value, 2, MaxKmax);
        if (!kmax) return invalid("an integer from 2 to " + std::to_string(MaxKmax) + " is wanted");
        options_.kmax = *kmax;
        break;
      }
      case FieldOption: {
        std::optional<int> field = whole_number(value, 1, info_.max_field);
        if (!field) {
          return invalid("an integer from 1 to " + std::to_string(info_.max_field) + " is wanted");
        }
        options_.field = *field;
        break;
      }
      case DirectoryOption:
        if (value.empty()) return invalid("a folder is wanted");
        options_.directory = std::string(value);
        break;
      case JobsOption: {
        std::optional<int> jobs = whole_number(value, 0, MaxJobs);
        if (!jobs) return invalid("an integer from 0 to " + std::to_string(MaxJobs) + " is wanted");
        options_.jobs = *jobs;
        break;
      }
      case CurveOption:
        options_.curve = true;
        break;
      case FitOption:
        options_.fit = true;
        break;
      case ScanOption:
        options_.scan = true;
        break;
      case FileOperands:
        break;
    }
    return std::nullopt;
  }

  std::optional<std::string> operand(std::string_view text) {
    if ((info_.options & FileOperands) == 0) {
      return "unexpected argument '" + quote_for_diagnostic(text) + "'";
    }
    options_.files.emplace_back(text);
    return std::nullopt;
  }

  const ProgramInfo& info_;
  ProgramOptions& options_;
  bool only_operands_ = false;
};

}  // namespace

std::string archive_usage(std::string_view description, unsigned options) {
  std::string usage(description);
  if ((options & (KmaxOption | FieldOption)) != 0) usage += AnalysisOptionsHelp;
  usage += DirectoryOptionHelp;
  return usage;
}

std::optional<int> handle_command_line(std::span<char* const> arguments, const ProgramInfo& info,
                                       Console& console, ProgramOptions& options) {
  options = ProgramOptions{};
  options.field = info.default_field;
  Parser parser(info, options);
  if (std::optional<std::string> error = parser.parse(arguments)) {
    console.error(Error{"", 0, *error});
    console.hint("Try '" + std::string(info.name) + " --help'.");
    return 2;
  }
  if (!parser.help && !parser.version) return std::nullopt;
  if (parser.help) {
    console.print(info.usage);
  } else {
    console.print(std::string(info.name) + ' ' + SuiteVersion + '\n');
  }
  console.finish();
  return console.exit_status();
}

}  // namespace stationdim
