#include "command_line.hpp"

#include <CLI/CLI.hpp>

#include <array>
#include <cctype>
#include <memory>
#include <string_view>
#include <utility>

#include "decimal_u32.hpp"
#include "utf8.hpp"
#include "version.hpp"

namespace teskpick {
namespace {

constexpr char kCommandName[] = "teskpick";
constexpr std::size_t kHelpColumn = 33;

constexpr char kScreenshotHelp[] =
    "Render the named view, capture it, then exit instead of running normally. Known views: "
    "\"history\"";
constexpr char kOutputHelp[] =
    "PNG path to write the capture to. Required together with --screenshot";
constexpr char kWidthHelp[] =
    "Capture canvas width \u2014 matches the isolated compositor's output width "
    "(`tesk-capture --isolate-width`)";
constexpr char kHeightHelp[] = "Capture canvas height \u2014 see `width`";
constexpr char kResidentHelp[] =
    "Stay running with the picker built and hidden, and show it whenever `teskpick` runs";

constexpr char kPasteHelp[] =
    "Return and a click paste the entry into the window that had the keyboard, and Shift+Return "
    "and Shift+click only copy it (without it, the other way round)";
constexpr char kPasteKeysHelp[] =
    "Paste into windows of the application id APP_ID with KEYS, ctrl+v or ctrl+shift+v, "
    "instead of the keys its desktop entry suggests. May be repeated";

constexpr char kMissingOutput[] = "teskpick: --screenshot requires --output\n";

// The options that take a value, with the value's name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kValueOptions{{
    {"--screenshot", "SCREENSHOT"},
    {"--output", "OUTPUT"},
    {"--width", "WIDTH"},
    {"--height", "HEIGHT"},
    {"--paste-keys", "APP_ID=KEYS"},
}};

// Help in the usual layout of long-option programs: "-h, --help", long-only options
// indented to line up with it, value names in angle brackets, the default after the
// description.
class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter() { column_width(kHelpColumn); }

  std::string make_option_name(const CLI::Option* option, bool /*is_positional*/) const override {
    std::string name;
    for (const auto& short_name : option->get_snames()) name += "-" + short_name + ", ";
    if (name.empty()) name = "    ";
    for (const auto& long_name : option->get_lnames()) name += "--" + long_name;
    return name;
  }

  std::string make_option_opts(const CLI::Option* option) const override {
    if (option->get_type_name().empty()) return {};  // a flag
    return " <" + option->get_type_name() + ">";
  }

  std::string make_option_desc(const CLI::Option* option) const override {
    const std::string& fallback = option->get_default_str();
    if (fallback.empty()) return option->get_description();
    return option->get_description() + " [default: " + fallback + "]";
  }
};

// CLI11 would read "0x10" as 16, "010" as 8, and take " 5" and "1_000": only plain
// decimal is a width or height. The value is handed on in canonical form so that CLI11's
// own conversion cannot reinterpret it.
CLI::Validator decimal_u32_value() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const auto number = parse_decimal_u32(value);
        if (!number) return value + " is not a decimal number from 0 to 4294967295";
        value = std::to_string(*number);
        return {};
      },
      "");
}

CLI::Validator paste_keys_value() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const auto parsed = parse_paste_keys_override(value);
        return parsed ? std::string() : parsed.error();
      },
      "");
}

CLI::Validator utf8_value() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        return tesk::is_valid_utf8(value) ? std::string() : "the value is not valid UTF-8";
      },
      "");
}

bool looks_like_option(std::string_view argument) {
  return argument.size() >= 2 && argument[0] == '-' &&
         !std::isdigit(static_cast<unsigned char>(argument[1]));
}

// CLI11 takes the argument after an option as its value whatever it is, so
// "--output --help" would name a file "--help" and "--screenshot --output" would look like
// a missing --output. An argument that looks like an option is never a separate value:
// the option before it is missing its value ("--output=-x" still names "-x").
void refuse_options_as_values(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--") return;
    for (const auto& [option, value_name] : kValueOptions) {
      if (args[i] != option) continue;
      if (i + 1 < args.size() && looks_like_option(args[i + 1])) {
        throw CLI::ArgumentMismatch::TypedAtLeast(std::string(option), 1, std::string(value_name));
      }
      ++i;  // the value, whatever it holds, is not an option of its own
      break;
    }
  }
}

std::string started_as(const std::vector<std::string>& args) {
  if (args.empty()) return kCommandName;
  std::string file_name = std::filesystem::path(args.front()).filename().string();
  return file_name.empty() ? kCommandName : file_name;
}

}  // namespace

std::expected<Cli, EarlyExit> parse_command_line(const std::vector<std::string>& args) {
  Cli cli;
  std::optional<std::string> output;
  CLI::App app("", kCommandName);
  app.formatter(std::make_shared<HelpFormatter>());
  app.add_option("--screenshot", cli.screenshot, kScreenshotHelp)
      ->type_name("SCREENSHOT")
      ->check(utf8_value());
  app.add_option("--output", output, kOutputHelp)->type_name("OUTPUT");
  app.add_option("--width", cli.width, kWidthHelp)
      ->type_name("WIDTH")
      ->transform(decimal_u32_value())
      ->capture_default_str();
  app.add_option("--height", cli.height, kHeightHelp)
      ->type_name("HEIGHT")
      ->transform(decimal_u32_value())
      ->capture_default_str();
  auto* resident = app.add_flag("--resident", cli.resident, kResidentHelp);
  app.add_flag("--paste", cli.paste, kPasteHelp);
  std::vector<std::string> paste_keys;
  app.add_option("--paste-keys", paste_keys, kPasteKeysHelp)
      ->type_name("APP_ID=KEYS")
      ->check(paste_keys_value())
      ->allow_extra_args(false);
  app.set_version_flag("--version", std::string(kCommandName) + " " + std::string(kVersion),
                       "Print the version and exit");
  // Declared again so that it comes after the program's own options in the help.
  app.set_help_flag("-h,--help", "Print this help message and exit");

  std::vector<const char*> argv;
  argv.reserve(args.size() + 1);
  for (const auto& arg : args) argv.push_back(arg.c_str());
  if (argv.empty()) argv.push_back(kCommandName);
  argv.push_back(nullptr);

  try {
    refuse_options_as_values(args);
    app.parse(static_cast<int>(argv.size() - 1), argv.data());
    // Checked here: CLI11's own excludes() would write itself into the help.
    if (resident->count() > 0 && cli.screenshot)
      throw CLI::ExcludesError("--resident", "--screenshot");
  } catch (const CLI::CallForVersion& version) {
    return std::unexpected(EarlyExit{0, OutputStream::Stdout, std::string(version.what()) + "\n"});
  } catch (const CLI::CallForHelp&) {
    return std::unexpected(EarlyExit{
        0, OutputStream::Stdout,
        app.get_formatter()->make_help(&app, started_as(args), CLI::AppFormatMode::Normal)});
  } catch (const CLI::ParseError& error) {
    // CLI11 has an exit code per kind of error; every usage error ends with 2.
    return std::unexpected(
        EarlyExit{2, OutputStream::Stderr, CLI::FailureMessage::simple(&app, error)});
  }
  if (output) cli.output = std::filesystem::path(*output);
  for (const auto& item : paste_keys) cli.paste_keys.push_back(*parse_paste_keys_override(item));
  return cli;
}

std::expected<Cli, EarlyExit> parse_command_line(int argc, const char* const* argv) {
  std::vector<std::string> args;
  args.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
  return parse_command_line(args);
}

std::vector<std::string> toolkit_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0 && (args[i] == "--paste" || args[i].starts_with("--paste-keys="))) continue;
    if (i > 0 && args[i] == "--paste-keys") {
      ++i;  // and its value
      continue;
    }
    kept.push_back(args[i]);
  }
  return kept;
}

std::expected<std::optional<ScreenshotOptions>, EarlyExit> screenshot_options(const Cli& cli) {
  if (!cli.screenshot) return std::nullopt;
  if (!cli.output) return std::unexpected(EarlyExit{1, OutputStream::Stderr, kMissingOutput});
  return ScreenshotOptions{*cli.screenshot, *cli.output, cli.width, cli.height};
}

}  // namespace teskpick
