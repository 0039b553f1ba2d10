// What keeps a copy out of the history before its bytes are looked at (a pause,
// --ignore-app), and the screens its text goes through (--ignore-text, --ignore-text-file,
// --ignore-secrets): the same for a copy that wl-paste hands over and one that the watcher
// reads itself.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app_screen.hpp"
#include "record_command_line.hpp"
#include "text_screen.hpp"

namespace teskpick {

struct Screens {
  AppScreen apps;
  std::optional<TextScreen> text;

  const TextScreen* text_screen() const { return text ? &*text : nullptr; }
};

// A bad pattern, or an --ignore-text-file that cannot be used, is a usage error, found
// before anything is read or written: the error is its line, without the program's prefix.
std::expected<Screens, std::string> make_screens(const RecordCli& cli);

// Whether recording is paused at `now` (the user's pause file).
bool recording_paused(std::int64_t now);

// One line for the user, without the program's prefix.
using Say = std::function<void(std::string_view line)>;

// Whether the copy comes from an application that `apps` keeps out, asking the compositor
// which one has the focus now and saying why it is skipped. A compositor that cannot be
// asked keeps nothing out, with a word: once a session where no compositor IPC exists at
// all, at each copy where it did not answer.
bool from_ignored_app(const AppScreen& apps, const Say& say);

}  // namespace teskpick
