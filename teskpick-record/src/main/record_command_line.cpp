#include "record_command_line.hpp"

#include <CLI/CLI.hpp>

#include "cleared_entry.hpp"
#include "duration.hpp"
#include "positive_decimal.hpp"
#include "version.hpp"

namespace teskpick {
namespace {

constexpr char kDescription[] =
    "Records the clipboard into teskpick's history. Start it with wl-paste, which runs it\n"
    "with each new clipboard content on standard input:\n"
    "  wl-paste --watch teskpick-record\n"
    "or let it watch the clipboard itself, where the compositor offers data control:\n"
    "  teskpick-record --watch\n";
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
constexpr char kIgnoreAppHelp[] =
    "Skip every copy made while a window of an application whose id PATTERN (an ICU regular "
    "expression) matches whole has the focus (Hyprland and sway); repeatable";
constexpr char kIgnoreTextHelp[] =
    "Skip a text in which PATTERN (an ICU regular expression) is found; repeatable";
constexpr char kIgnoreTextFileHelp[] =
    "Skip a text in which a pattern of FILE is found: one a line, as --ignore-text takes it, "
    "'#' starting a comment line; FILE must be yours and private (chmod 600), and keeps "
    "patterns that spell a secret out of every user's ps; repeatable";
constexpr char kIgnoreSecretsHelp[] =
    "Skip a text that holds a private key (PEM, OpenSSH, PGP, SSH2, PuTTY), an access token "
    "of a published form (GitHub, GitLab, Slack, AWS, Google, Stripe, npm, PyPI, OpenAI, "
    "Anthropic), a JSON Web Token, an Authorization: Bearer header or a URL with a password";
constexpr char kForgetClearedHelp[] =
    "When the clipboard is cleared (as password managers do after a time-out), remove the "
    "entry it held if it was recorded less than DURATION before (default 2m); pinned entries "
    "stay";
constexpr char kWatchHelp[] =
    "Watch the clipboard on the session's Wayland display (data control) and record each new "
    "copy with every format it offers, until the display goes away or the recorder is ended";
constexpr char kPrimaryHelp[] =
    "With --watch, record the primary selection (selected text) as well, under the same "
    "options";
constexpr char kPauseHelp[] =
    "Record nothing until --resume, or for DURATION (as --max-age), then exit";
constexpr char kResumeHelp[] = "End a pause, then exit";
constexpr char kStatusHelp[] = "Print whether recording is paused and until when, then exit";

// Only plain decimal: CLI11 alone would read "0x10" as 16 and "010" as 8.
CLI::Validator positive_count() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const auto number = positive_decimal(value);
        if (!number) return value + " is not a whole number of at least 1";
        value = std::to_string(*number);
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

// The duration after an option whose value may be left out. A value that was given has
// passed duration() already; without one CLI11 leaves the option's list empty or holding an
// empty string, which is no duration.
std::optional<std::int64_t> optional_duration(const std::vector<std::string>& given) {
  if (given.empty()) return std::nullopt;
  return parse_duration(given.front());
}

}  // namespace

std::expected<RecordCli, CommandLineExit> parse_record_command_line(
    const std::vector<std::string>& args) {
  RecordCli cli;
  CLI::App app(kDescription, "teskpick-record");
  auto* max_items = app.add_option("--max-items", cli.max_items, kMaxItemsHelp)
                        ->type_name("N")
                        ->transform(positive_count())
                        ->capture_default_str();
  auto* max_text_bytes = app.add_option("--max-text-bytes", cli.max_text_bytes, kMaxTextBytesHelp)
                             ->type_name("N")
                             ->transform(positive_count())
                             ->capture_default_str();
  std::optional<std::string> max_age_text;
  auto* max_age = app.add_option("--max-age", max_age_text, kMaxAgeHelp)
                      ->type_name("DURATION")
                      ->check(duration());
  auto* clear = app.add_flag("--clear", cli.clear, kClearHelp);
  auto* with_pinned = app.add_flag("--with-pinned", cli.with_pinned, kWithPinnedHelp);
  auto* ignore_app =
      app.add_option("--ignore-app", cli.ignore_app, kIgnoreAppHelp)->type_name("PATTERN");
  auto* ignore_text =
      app.add_option("--ignore-text", cli.ignore_text, kIgnoreTextHelp)->type_name("PATTERN");
  auto* ignore_text_file =
      app.add_option("--ignore-text-file", cli.ignore_text_files, kIgnoreTextFileHelp)
          ->type_name("FILE");
  auto* ignore_secrets = app.add_flag("--ignore-secrets", cli.ignore_secrets, kIgnoreSecretsHelp);
  std::vector<std::string> forget_text;
  auto* forget_cleared = app.add_option("--forget-cleared", forget_text, kForgetClearedHelp)
                             ->type_name("[DURATION]")
                             ->expected(0, 1)
                             ->check(duration());
  auto* watch = app.add_flag("--watch", cli.watch, kWatchHelp);
  auto* primary = app.add_flag("--primary", cli.primary, kPrimaryHelp);
  std::vector<std::string> pause_text;
  auto* pause = app.add_option("--pause", pause_text, kPauseHelp)
                    ->type_name("[DURATION]")
                    ->expected(0, 1)
                    ->check(duration());
  auto* resume = app.add_flag("--resume", kResumeHelp);
  auto* status = app.add_flag("--status", kStatusHelp);
  app.set_version_flag("--version", "teskpick-record " + std::string(kVersion),
                       "Print the version and exit");

  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  if (argv.empty()) argv.push_back("teskpick-record");
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
    // Checked here: CLI11's own excludes() would write itself into the help.
    const CLI::Option* recordings[] = {max_items,      max_text_bytes, max_age,
                                       ignore_app,     ignore_text,    ignore_text_file,
                                       ignore_secrets, forget_cleared};
    const CLI::Option* commands[] = {watch, clear, pause, resume, status};
    for (const CLI::Option* command : commands) {
      if (command->count() == 0) continue;
      for (const CLI::Option* other : commands) {
        if (other != command && other->count() > 0) {
          throw CLI::ExcludesError(command->get_name(), other->get_name());
        }
      }
      // The watcher records: every recording option goes with it.
      if (command == watch) continue;
      for (const CLI::Option* recording : recordings) {
        if (recording->count() > 0) {
          throw CLI::ExcludesError(command->get_name(), recording->get_name());
        }
      }
    }
    if (with_pinned->count() > 0 && clear->count() == 0) {
      throw CLI::RequiresError(with_pinned->get_name(), clear->get_name());
    }
    if (primary->count() > 0 && watch->count() == 0) {
      throw CLI::RequiresError(primary->get_name(), watch->get_name());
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
  if (forget_cleared->count() > 0) {
    cli.forget_cleared = optional_duration(forget_text).value_or(kDefaultForgetWithin);
  }
  if (pause->count() > 0) {
    cli.pause_command = PauseCommand::Pause;
    cli.pause_for = optional_duration(pause_text);
  } else if (resume->count() > 0) {
    cli.pause_command = PauseCommand::Resume;
  } else if (status->count() > 0) {
    cli.pause_command = PauseCommand::Status;
  }
  return cli;
}

}  // namespace teskpick
