// Where a resident picker listens and what it is asked. The key binding's `teskpick`
// reaches it here; so does anything else the user runs, which is why both sides check
// who is at the other end.
//
// A resident started by hand listens on <runtime dir>/teskpick-<display>.sock, one per
// Wayland display; one started by systemd socket activation on <runtime dir>/teskpick.sock.
// Only the user's own runtime directory is used, never a shared folder such as /tmp.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace teskpick {

// What a resident is asked to do with its panel.
enum class ResidentRequest { Toggle, Show, Hide };

// One request: what to do, and for which display. A socket that socket activation
// provides is the same for every display of the user, so the request names the display
// of the key press, and a resident serves its own display alone.
struct WakeRequest {
  ResidentRequest action{};
  std::string display;  // as display_name() gives it
  // `teskpick --paste`: this showing pastes with Return and a click, and copies only with
  // Shift.
  bool paste = false;

  bool operator==(const WakeRequest&) const = default;
};

inline constexpr std::string_view kActivatedSocketName = "teskpick.sock";
// What the resident answers to a request it takes: it acts on it once this has reached
// the sender, which then knows that its key press is served.
inline constexpr std::string_view kResidentReply = "ok\n";
// What a resident answers to a request for another display than its own: the sender
// tries its next socket, or starts the picker itself.
inline constexpr std::string_view kOtherDisplayReply = "other-display\n";
// Room for the longest word, a display's name (a file name: at most 255 bytes) and the
// words that may come before it; a peer that sends more is not speaking the protocol.
inline constexpr std::size_t kMaxRequestBytes = 512;
// Longer than any answer.
inline constexpr std::size_t kMaxReplyBytes = 32;

// One line: the word ("toggle", "show" or "hide"), a space, the option words with a
// space after each ("paste " for `paste`), "display=" and the display's name, a line feed:
// "toggle display=wayland-1\n", "toggle paste display=wayland-1\n". The display comes
// last and takes the rest of the line, so a name may hold spaces.
std::string request_line(const WakeRequest& request);

// The request a peer's bytes spell, or none for anything else: another word, an option
// word this resident does not know or given twice, no display or one that display_name()
// would not give, no line feed, bytes after it. A front program's option that its
// resident does not know is refused, not dropped, so that the front program starts a
// picker of its own that does know it.
std::optional<WakeRequest> parse_request(std::string_view bytes);

// The display's part of a socket name: the last component of WAYLAND_DISPLAY, which may
// be a name ("wayland-1") or a path; "wayland-0" when it is unset or empty, as the
// Wayland library itself assumes. None for a name that cannot be part of a file name.
std::optional<std::string> display_name(const char* wayland_display);

// The user's runtime directory: XDG_RUNTIME_DIR when it is an absolute path, else none.
std::optional<std::string> runtime_dir(const char* xdg_runtime_dir);

// Where a resident for this display listens when it binds its own socket.
std::optional<std::string> display_socket_path(const char* xdg_runtime_dir,
                                               const char* wayland_display);

// The lock a self-bound resident holds for its whole run: one resident per display.
std::optional<std::string> display_lock_path(const char* xdg_runtime_dir,
                                             const char* wayland_display);

// Where the front program looks, in order: the display's socket, then the one that
// socket activation provides.
std::vector<std::string> resident_socket_candidates(const char* xdg_runtime_dir,
                                                    const char* wayland_display);

}  // namespace teskpick
