/*
 * Writes and reads the one-line request to a resident picker, and derives the socket and lock
 * paths from the environment's values. Requests and paths share display_name(), so one display is
 * spelled the same in both. The functions keep no state, and unusable input comes back as nullopt
 * or as a shorter candidate list.
 */
#include "resident_address.hpp"

namespace teskpick {
namespace {

constexpr std::string_view kDefaultDisplay = "wayland-0";
constexpr std::string_view kDisplayField = "display=";
constexpr std::string_view kPasteWord = "paste";
// The words parse_request() can read back; an action left out here could be sent but would be
// refused.
constexpr ResidentRequest kActions[] = {ResidentRequest::Toggle, ResidentRequest::Show,
                                        ResidentRequest::Hide};

std::string_view action_word(ResidentRequest action) {
  switch (action) {
    case ResidentRequest::Toggle:
      return "toggle";
    case ResidentRequest::Show:
      return "show";
    case ResidentRequest::Hide:
      return "hide";
  }
  return {};
}

std::optional<std::string> display_file(const char* xdg_runtime_dir, const char* wayland_display,
                                        std::string_view suffix) {
  const auto directory = runtime_dir(xdg_runtime_dir);
  const auto display = display_name(wayland_display);
  if (!directory || !display) return std::nullopt;
  return *directory + "/teskpick-" + *display + std::string(suffix);
}

}  // namespace

std::string request_line(const WakeRequest& request) {
  std::string line(action_word(request.action));
  line += ' ';
  if (request.paste) line += std::string(kPasteWord) + " ";
  return line + std::string(kDisplayField) + request.display + "\n";
}

std::optional<WakeRequest> parse_request(std::string_view bytes) {
  if (!bytes.ends_with('\n')) return std::nullopt;
  // Takes off one line feed only; a second stays in the display's name and is refused there as a
  // control byte.
  bytes.remove_suffix(1);
  const auto space = bytes.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::string_view word = bytes.substr(0, space);
  std::string_view field = bytes.substr(space + 1);
  bool paste = false;
  // For "toggle paste display=wayland-1" the first pass eats "paste " and the loop ends at
  // "display=". A second "paste" finds the flag set and is refused.
  while (!field.starts_with(kDisplayField)) {
    const auto end = field.find(' ');
    if (end == std::string_view::npos || field.substr(0, end) != kPasteWord || paste) {
      return std::nullopt;
    }
    paste = true;
    field.remove_prefix(end + 1);
  }
  // A name that display_name() gives back unchanged: no path, no control bytes (nor a
  // second line), not empty.
  const std::string display(field.substr(kDisplayField.size()));
  // An empty name would come back as "wayland-0", and c_str() ends at an embedded null byte, so
  // both differ from `display`.
  if (display_name(display.c_str()) != display) return std::nullopt;
  for (const auto action : kActions) {
    if (word == action_word(action)) return WakeRequest{action, display, paste};
  }
  return std::nullopt;
}

std::optional<std::string> display_name(const char* wayland_display) {
  std::string_view display =
      wayland_display && *wayland_display ? wayland_display : kDefaultDisplay;
  while (display.ends_with('/')) display.remove_suffix(1);
  // "/run/user/1000/wayland-1/" has lost its last slash by now and becomes "wayland-1".
  if (const auto slash = display.rfind('/'); slash != std::string_view::npos) {
    display.remove_prefix(slash + 1);
  }
  // Empty here means the value was slashes alone.
  if (display.empty() || display == "." || display == "..") return std::nullopt;
  for (const char c : display) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the test below; the cast
    // lets UTF-8 names pass.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return std::nullopt;
  }
  return std::string(display);
}

// "/run/user/1000//" becomes "/run/user/1000", while a lone "/" is kept.
std::optional<std::string> runtime_dir(const char* xdg_runtime_dir) {
  if (xdg_runtime_dir == nullptr || xdg_runtime_dir[0] != '/') return std::nullopt;
  std::string directory(xdg_runtime_dir);
  while (directory.size() > 1 && directory.ends_with('/')) directory.pop_back();
  return directory;
}

std::optional<std::string> display_socket_path(const char* xdg_runtime_dir,
                                               const char* wayland_display) {
  return display_file(xdg_runtime_dir, wayland_display, ".sock");
}

std::optional<std::string> display_lock_path(const char* xdg_runtime_dir,
                                             const char* wayland_display) {
  return display_file(xdg_runtime_dir, wayland_display, ".lock");
}

std::vector<std::string> resident_socket_candidates(const char* xdg_runtime_dir,
                                                    const char* wayland_display) {
  std::vector<std::string> candidates;
  if (auto own = display_socket_path(xdg_runtime_dir, wayland_display)) {
    candidates.push_back(std::move(*own));
  }
  // Does not depend on the display, so this socket is listed even when the display has no usable
  // name; without a runtime directory the list is empty.
  if (auto directory = runtime_dir(xdg_runtime_dir)) {
    candidates.push_back(*directory + "/" + std::string(kActivatedSocketName));
  }
  return candidates;
}

}  // namespace teskpick
