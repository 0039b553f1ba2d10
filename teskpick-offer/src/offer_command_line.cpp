/*
 * Turns the argument list into either a parsed entry id or an early exit carrying a status, a
 * stream choice and finished text. CLI11 does the parsing, and its exceptions for version, help
 * and errors are caught here and become return values. The id passes through a validator that
 * rewrites it before CLI11 converts it to a number.
 */
#include "offer_command_line.hpp"

#include <CLI/CLI.hpp>

#include "positive_decimal.hpp"
#include "version.hpp"

namespace teskpick {
namespace {

constexpr char kDescription[] =
    "Puts an entry of teskpick's history on the clipboard with every format it was copied\n"
    "in, and serves it until another program takes the clipboard. The picker runs it; it\n"
    "prints \"ready\" once the clipboard is its own.\n";
constexpr char kEntryHelp[] = "The id of the history entry to offer";

// Only plain decimal: CLI11 alone would read "0x10" as 16 and "010" as 8.
CLI::Validator entry_id() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        const auto number = positive_decimal(value);
        if (!number) return value + " is not an entry id: a whole number of at least 1";
        // CLI11 converts the rewritten text, so no leading zero is left for it to read as octal.
        // An empty return means accepted; a non-empty one is the error message.
        value = std::to_string(*number);
        return {};
      },
      "");
}

}  // namespace

std::expected<OfferCli, OfferCommandLineExit> parse_offer_command_line(
    const std::vector<std::string>& args) {
  OfferCli cli;
  CLI::App app(kDescription, "teskpick-offer");
  app.add_option("--entry", cli.entry, kEntryHelp)
      ->type_name("ID")
      ->required()
      ->transform(entry_id());
  app.set_version_flag("--version", "teskpick-offer " + std::string(kVersion),
                       "Print the version and exit");

  // These pointers borrow from `args`, which outlives the parse.
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  // CLI11 takes the first element as the program name, so an empty list still needs one; the parse
  // then fails on the missing --entry.
  if (argv.empty()) argv.push_back("teskpick-offer");
  // Version and help derive from ParseError in CLI11, so their handlers must come before the
  // general one, or both would end with status 1.
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::CallForVersion& version) {
    return std::unexpected(OfferCommandLineExit{0, true, std::string(version.what()) + "\n"});
  } catch (const CLI::CallForHelp&) {
    std::string help = app.help();
    if (!help.ends_with('\n')) help += '\n';
    return std::unexpected(OfferCommandLineExit{0, true, std::move(help)});
  } catch (const CLI::ParseError& error) {
    return std::unexpected(
        OfferCommandLineExit{1, false, "teskpick-offer: " + std::string(error.what()) + "\n"});
  }
  return cli;
}

}  // namespace teskpick
