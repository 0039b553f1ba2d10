#include "paste_chord_choice.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <system_error>

#include "desktop_entry_file.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;

constexpr char kGroup[] = "Desktop Entry";
constexpr std::string_view kTerminalCategory = "TerminalEmulator";

struct KeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

struct StrvFree {
  void operator()(gchar** list) const { g_strfreev(list); }
};
using Strv = std::unique_ptr<gchar*, StrvFree>;

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const auto end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

KeyFile parse_entry(const std::optional<std::string>& text) {
  if (!text) return {};
  KeyFile file(g_key_file_new());
  if (!g_key_file_load_from_data(file.get(), text->data(), text->size(), G_KEY_FILE_NONE,
                                 nullptr)) {
    return {};
  }
  return file;
}

std::optional<std::string> entry_string(GKeyFile* file, const char* key) {
  gchar* value = g_key_file_get_string(file, kGroup, key, nullptr);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  g_free(value);
  return text;
}

bool lists_terminal_category(GKeyFile* file) {
  Strv categories(g_key_file_get_string_list(file, kGroup, "Categories", nullptr, nullptr));
  if (!categories) return false;
  for (gchar** category = categories.get(); *category != nullptr; ++category) {
    if (*category == kTerminalCategory) return true;
  }
  return false;
}

// A file name of its own: nothing that leads out of the folder or into a subfolder.
bool usable_as_file_name(std::string_view app_id) {
  return !app_id.empty() && app_id != "." && app_id != ".." && !app_id.contains('/') &&
         !app_id.contains('\0');
}

KeyFile entry_named(std::string_view app_id, const std::vector<fs::path>& dirs) {
  if (!usable_as_file_name(app_id)) return {};
  for (const auto& dir : dirs) {
    if (auto file = parse_entry(read_desktop_entry(dir / (std::string(app_id) + ".desktop")))) {
      return file;
    }
  }
  return {};
}

std::vector<fs::path> desktop_files(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".desktop" && it->is_regular_file(error)) {
      files.push_back(it->path());
    }
  }
  std::ranges::sort(files);
  return files;
}

// Every entry of every folder may be the one: each is read only as far as its [Desktop
// Entry] group goes, where StartupWMClass and Categories are.
KeyFile entry_by_window_class(std::string_view app_id, const std::vector<fs::path>& dirs) {
  const std::string wanted = lower_ascii(app_id);
  for (const auto& dir : dirs) {
    for (const auto& path : desktop_files(dir)) {
      auto file = parse_entry(read_desktop_entry_group(path));
      if (!file) continue;
      const auto window_class = entry_string(file.get(), "StartupWMClass");
      if (window_class && lower_ascii(*window_class) == wanted) return file;
    }
  }
  return {};
}

void add_absolute(std::vector<fs::path>& dirs, std::string_view folder) {
  if (folder.starts_with('/')) dirs.push_back(fs::path(folder) / "applications");
}

}  // namespace

std::expected<PasteKeysOverride, std::string> parse_paste_keys_override(std::string_view text) {
  const auto equals = text.rfind('=');
  if (equals == std::string_view::npos || equals == 0) {
    return std::unexpected("\"" + std::string(text) +
                           "\" is not APP_ID=ctrl+v or APP_ID=ctrl+shift+v");
  }
  const std::string_view keys = text.substr(equals + 1);
  bool ctrl = false;
  bool shift = false;
  bool v = false;
  bool known = true;
  for (const auto part : split(keys, '+')) {
    const std::string name = lower_ascii(part);
    bool& seen = name == "ctrl" ? ctrl : name == "shift" ? shift : v;
    if ((name != "ctrl" && name != "shift" && name != "v") || seen) known = false;
    seen = true;
  }
  if (!known || !ctrl || !v) {
    return std::unexpected("\"" + std::string(keys) +
                           "\" are not keys to paste with: ctrl+v or ctrl+shift+v");
  }
  return PasteKeysOverride{std::string(text.substr(0, equals)),
                           shift ? PasteKeys::CtrlShiftV : PasteKeys::CtrlV};
}

std::vector<fs::path> application_dirs(const char* xdg_data_home, const char* xdg_data_dirs,
                                       const char* home) {
  std::vector<fs::path> dirs;
  if (xdg_data_home != nullptr && xdg_data_home[0] == '/') {
    add_absolute(dirs, xdg_data_home);
  } else if (home != nullptr && home[0] == '/') {
    dirs.push_back(fs::path(home) / ".local/share/applications");
  }
  const std::string_view system = xdg_data_dirs != nullptr && xdg_data_dirs[0] != '\0'
                                      ? xdg_data_dirs
                                      : "/usr/local/share:/usr/share";
  for (const auto folder : split(system, ':')) add_absolute(dirs, folder);
  return dirs;
}

bool is_terminal_emulator(std::string_view app_id, const std::vector<fs::path>& dirs) {
  if (app_id.empty()) return false;
  KeyFile entry = entry_named(app_id, dirs);
  if (!entry) entry = entry_by_window_class(app_id, dirs);
  return entry && lists_terminal_category(entry.get());
}

PasteKeys choose_paste_keys(const std::optional<std::string>& app_id,
                            const std::vector<PasteKeysOverride>& overrides,
                            const std::vector<fs::path>& dirs) {
  if (!app_id) return PasteKeys::CtrlV;
  for (auto it = overrides.rbegin(); it != overrides.rend(); ++it) {
    if (it->app_id == *app_id) return it->keys;
  }
  return is_terminal_emulator(*app_id, dirs) ? PasteKeys::CtrlShiftV : PasteKeys::CtrlV;
}

}  // namespace teskpick
