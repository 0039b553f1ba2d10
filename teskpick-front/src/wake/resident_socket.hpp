// The resident picker's side of its socket: where it comes from (systemd socket
// activation, or bound here), that only one resident serves a display, and reading one
// request from a peer that is this user. No toolkit: the picker's main loop watches the
// descriptors and calls in here.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "resident_address.hpp"
#include "unique_fd.hpp"

namespace teskpick {

// The socket a resident accepts connections on, and whatever it holds for it: the path
// it bound (removed again when it goes) and the lock that makes it the display's only
// resident.
class ListeningSocket {
 public:
  ListeningSocket(UniqueFd socket, std::string bound_path, UniqueFd lock);
  ListeningSocket(ListeningSocket&&) noexcept = default;
  ListeningSocket& operator=(ListeningSocket&&) noexcept = default;
  ~ListeningSocket();

  int fd() const { return socket_.get(); }
  // The path bound here; empty for a socket that systemd handed over.
  const std::string& bound_path() const { return bound_path_; }

 private:
  UniqueFd socket_;
  std::string bound_path_;
  UniqueFd lock_;  // released after the path is gone, so a successor never loses its own
};

// The listening socket systemd handed over (LISTEN_PID is this process, LISTEN_FDS is 1:
// descriptor 3), checked to be a listening Unix stream socket; none when there is none.
// An error text when one was handed over but is not usable.
std::expected<std::optional<ListeningSocket>, std::string> activated_socket(const char* listen_pid,
                                                                            const char* listen_fds);

// Binds the display's own socket (display_socket_path), readable and writable by this
// user alone, after taking the display's lock (display_lock_path): another resident
// holds it, or the runtime directory is missing, and there is an error text, one line
// without the program's prefix. A socket left behind by a resident that died is
// replaced; anything else in its place, or a socket of another user, is left alone and
// refused.
std::expected<ListeningSocket, std::string> bind_display_socket(const char* xdg_runtime_dir,
                                                                const char* wayland_display);

// What came of reading a peer's request.
enum class PeerVerdict {
  Request,    // a request, answered: act on it
  Pending,    // no line feed yet: read again once more bytes have come
  Foreign,    // the peer runs as another user: nothing read, nothing answered
  Malformed,  // bytes that are no request: ignored, nothing answered
  Gone,       // the peer closed or failed before a whole request
};

// A connection in progress: its bytes so far.
struct PeerConnection {
  UniqueFd socket;  // non-blocking
  std::string received;
};

// Accepts a waiting connection (non-blocking, close-on-exec); none when there is none.
std::optional<PeerConnection> accept_peer(int listening);

// Reads what the peer has sent so far and, once a whole line has come from this user,
// answers it with kResidentReply. `request` receives the request on Request.
PeerVerdict read_request(PeerConnection& peer, ResidentRequest& request);

// What a peer brought, settled.
struct SettledPeer {
  PeerVerdict verdict = PeerVerdict::Gone;  // never Pending
  ResidentRequest request{};                // with Request
};

// Takes the connections already waiting on `listening` and answers each request, giving
// every peer at most `wait` to send it whole: socket activation starts a resident on the
// very connection of a key press, whose front program waits for the answer while the
// resident builds its picker. Answered at once, it goes; the picker acts on the requests
// once it is built.
std::vector<SettledPeer> answer_waiting_peers(int listening, std::chrono::milliseconds wait);

}  // namespace teskpick
