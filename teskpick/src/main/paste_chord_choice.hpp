// Which chord pastes into a window: Ctrl+V almost everywhere, Ctrl+Shift+V in terminals,
// where Ctrl+V is a key of the shell's own. A terminal is known by its desktop entry, found
// by the window's application id; the user's own list goes first, for applications that
// the desktop entries do not tell right.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace teskpick {

enum class PasteKeys { CtrlV, CtrlShiftV };

// One item of the user's list: windows of `app_id` get `keys`.
struct PasteKeysOverride {
  std::string app_id;
  PasteKeys keys = PasteKeys::CtrlV;

  bool operator==(const PasteKeysOverride&) const = default;
};

// "APP_ID=ctrl+v" or "APP_ID=ctrl+shift+v": the id up to the last "=", then the keys in
// any case and order ("shift+ctrl+v" too). An error text, without the program's prefix,
// for anything else: no "=", an empty id, other keys.
std::expected<PasteKeysOverride, std::string> parse_paste_keys_override(std::string_view text);

// The folders desktop entries are looked up in, first found first: "applications" in the
// user's data folder (XDG_DATA_HOME when it is an absolute path, else HOME/.local/share),
// then in each absolute folder of XDG_DATA_DIRS (/usr/local/share and /usr/share when it
// is unset or empty).
std::vector<std::filesystem::path> application_dirs(const char* xdg_data_home,
                                                    const char* xdg_data_dirs, const char* home);

// Whether the desktop entry for `app_id` lists TerminalEmulator among its Categories. The
// entry is APP_ID.desktop in the first folder that has one; without such a file, the first
// entry (folders in order, names in order) whose StartupWMClass is the id, in any case.
// No entry: not a terminal. Each file is read with bounds (desktop_entry_file.hpp): one
// larger than kMaxDesktopEntryBytes, a FIFO or a device is no entry, and is passed over
// without a wait; in the search by StartupWMClass, no entry is read past its [Desktop
// Entry] group.
bool is_terminal_emulator(std::string_view app_id,
                          const std::vector<std::filesystem::path>& application_dirs);

// The chord for a window of `app_id` (none: its id is unknown): the last override for the
// id, else Ctrl+Shift+V for a terminal, else Ctrl+V.
PasteKeys choose_paste_keys(const std::optional<std::string>& app_id,
                            const std::vector<PasteKeysOverride>& overrides,
                            const std::vector<std::filesystem::path>& application_dirs);

}  // namespace teskpick
