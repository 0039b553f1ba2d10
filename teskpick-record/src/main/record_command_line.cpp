#include "record_command_line.hpp"

#include <CLI/CLI.hpp>

#include "duration.hpp"
#include "version.hpp"

#include <charconv>
#include <limits>

namespace teskpick {
namespace {

constexpr char kDescription[] =
    "Records the clipboard into teskpick's history. Start it with wl-paste, which runs it\n"
    "with each new clipboard content on standard input:\n"
    "  wl-paste --watch teskpick-record\n";
constexpr char kMaxItemsHelp[] =
    "Keep at most N entries besides the pinned ones, dropping the oldest";
constexpr char kMaxTextBytesHelp[] = "Skip a text larger than N bytes";
constexpr char kMaxAgeHelp[] =
    "Remove entries older than DURATION (a number and s, m, h, d or w: 30m, 12h, 7d, 2w) "
    "at each recording; pinned entries stay";
constexpr char kClearHelp[] =
    "Remove every entry of the history but the pinned ones, with their image files, print "
    "how many, and exit";
constexpr char kWithPinnedHelp[] = "With --clear, remove the pinned entries too";

// Only plain decimal counts: CLI11 alone would read "0x10" as 16 and "010" as 8.
CLI::Validator positive_decimal() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        std::uint64_t number = 0;
        const char* const end = value.data() + value.size();
        const auto [stop, error] = std::from_chars(value.data(), end, number);
        if (value.empty() || error != std::errc() || stop != end || number == 0 ||
            number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          return value + " is not a whole number of at least 1";
        }
        value = std::to_string(number);
        return {};
      },
      "");
}

CLI::Validator duration() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (parse_duration(value)) return {};
        return value +
               " is not a duration: a whole number and one of s, m, h, d, w, such as 30m, 12h "
               "or 7d";
      },
      "");
}

}  // namespace

std::expected<RecordCli, CommandLineExit> parse_record_command_line(
    const std::vector<std::string>& args) {
  RecordCli cli;
  CLI::App app(kDescription, "teskpick-record");
  auto* max_items = app.add_option("--max-items", cli.max_items, kMaxItemsHelp)
                        ->type_name("N")
                        ->transform(positive_decimal())
                        ->capture_default_str();
  auto* max_text_bytes = app.add_option("--max-text-bytes", cli.max_text_bytes, kMaxTextBytesHelp)
                             ->type_name("N")
                             ->transform(positive_decimal())
                             ->capture_default_str();
  std::optional<std::string> max_age_text;
  auto* max_age = app.add_option("--max-age", max_age_text, kMaxAgeHelp)
                      ->type_name("DURATION")
                      ->check(duration());
  auto* clear = app.add_flag("--clear", cli.clear, kClearHelp);
  auto* with_pinned = app.add_flag("--with-pinned", cli.with_pinned, kWithPinnedHelp);
  app.set_version_flag("--version", "teskpick-record " + std::string(kVersion),
                       "Print the version and exit");

  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  if (argv.empty()) argv.push_back("teskpick-record");
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
    // Checked here: CLI11's own excludes() would write itself into the help.
    for (const CLI::Option* recording : {max_items, max_text_bytes, max_age}) {
      if (clear->count() > 0 && recording->count() > 0) {
        throw CLI::ExcludesError(clear->get_name(), recording->get_name());
      }
    }
    if (with_pinned->count() > 0 && clear->count() == 0) {
      throw CLI::RequiresError(with_pinned->get_name(), clear->get_name());
    }
  } catch (const CLI::CallForVersion& version) {
    return std::unexpected(CommandLineExit{0, true, std::string(version.what()) + "\n"});
  } catch (const CLI::CallForHelp&) {
    std::string help = app.help();
    if (!help.ends_with('\n')) help += '\n';
    return std::unexpected(CommandLineExit{0, true, std::move(help)});
  } catch (const CLI::ParseError& error) {
    return std::unexpected(
        CommandLineExit{2, false, "teskpick-record: " + std::string(error.what()) + "\n"});
  }
  if (max_age_text) cli.max_age = parse_duration(*max_age_text);
  return cli;
}

}  // namespace teskpick
