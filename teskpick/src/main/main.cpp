// Program entry: parse, take the single-instance lock (normal mode only), load the
// newest entries, run the picker, release the lock. A normal run always ends with 0.
// `--resident` runs the picker that stays, instead (resident_mode.hpp).
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "activation.hpp"
#include "command_line.hpp"
#include "gobject_ptr.hpp"
#include "instance_lock.hpp"
#include "resident_mode.hpp"

namespace {

constexpr const char* kApplicationId = "com.teskworks.teskpick";
constexpr const char* kLockName = "teskpick";

[[noreturn]] void early_exit(const teskpick::EarlyExit& exit) {
  std::FILE* stream = exit.stream == teskpick::OutputStream::Stdout ? stdout : stderr;
  std::fputs(exit.text.c_str(), stream);
  std::fflush(stream);
  std::exit(exit.status);
}

// Normal mode: none means another picker was found (and asked to end), so this run stops.
// A lock that cannot be had for another reason is reported and the picker runs without.
std::optional<std::optional<teskpick::InstanceLock>> take_lock() {
  auto outcome = teskpick::acquire_instance_lock(kLockName);
  if (!outcome) {
    std::fputs(teskpick::lock_unavailable_message(outcome.error()).c_str(), stderr);
    return std::optional<teskpick::InstanceLock>{};
  }
  if (std::holds_alternative<teskpick::AlreadyRunning>(*outcome)) return std::nullopt;
  return std::optional<teskpick::InstanceLock>(
      std::get<teskpick::InstanceLock>(std::move(*outcome)));
}

}  // namespace

int main(int argc, char** argv) {
  // A write to a wl-copy that has gone must fail, not end the picker.
  std::signal(SIGPIPE, SIG_IGN);

  auto cli = teskpick::parse_command_line(argc, argv);
  if (!cli) early_exit(cli.error());
  auto screenshot = teskpick::screenshot_options(*cli);
  if (!screenshot) early_exit(screenshot.error());

  // A resident picker is no toggle of its own run: the key reaches it through its
  // socket, and the single-instance lock stays free for pickers started the usual way.
  teskpick::PasteOptions paste{cli->paste, std::move(cli->paste_keys)};
  if (cli->resident) return teskpick::run_resident(kApplicationId, std::move(paste));

  std::optional<teskpick::InstanceLock> lock;
  if (!*screenshot) {
    auto taken = take_lock();
    if (!taken) return 0;
    lock = std::move(*taken);
  }

  teskpick::ActivationState state{teskpick::read_history(), std::move(*screenshot),
                                  std::move(paste)};
  const bool screenshot_mode = state.screenshot.has_value();

  auto app = tesk::GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(kApplicationId, G_APPLICATION_DEFAULT_FLAGS));
  if (screenshot_mode) g_object_set(app.get(), "flags", G_APPLICATION_NON_UNIQUE, nullptr);
  tesk::connect_signal<void(GtkApplication*)>(
      app.get(), "activate", [state = std::move(state)](GtkApplication* application) {
        teskpick::activate(application, state);
      });

  // The toolkit must not see screenshot mode's options, nor the paste options.
  if (screenshot_mode) {
    g_application_run(G_APPLICATION(app.get()), 0, nullptr);
  } else {
    std::vector<std::string> kept =
        teskpick::toolkit_arguments(std::vector<std::string>(argv, argv + argc));
    std::vector<char*> toolkit_argv;
    for (auto& argument : kept) toolkit_argv.push_back(argument.data());
    toolkit_argv.push_back(nullptr);
    g_application_run(G_APPLICATION(app.get()), static_cast<int>(kept.size()), toolkit_argv.data());
  }
  app = {};
  lock.reset();  // removes the lock file, then closes it
  return 0;
}
