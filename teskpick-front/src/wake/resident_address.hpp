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

// A request is one of these words and a line feed, nothing more.
enum class ResidentRequest { Toggle, Show, Hide };

inline constexpr std::string_view kActivatedSocketName = "teskpick.sock";
// What the resident answers once it has taken a request, before it acts on it.
inline constexpr std::string_view kResidentReply = "ok\n";
// Longer than any request: a peer that sends more is not speaking the protocol.
inline constexpr std::size_t kMaxRequestBytes = 16;

// "toggle\n", "show\n" or "hide\n".
std::string request_line(ResidentRequest request);

// The request a peer's bytes spell, or none for anything else (another word, no line
// feed, bytes after it).
std::optional<ResidentRequest> parse_request(std::string_view bytes);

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
