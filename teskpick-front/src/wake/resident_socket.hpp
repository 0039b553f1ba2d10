// The resident picker's side of its socket: where it comes from (systemd socket
// activation, or bound here), that only one resident serves a display, and reading and
// answering one request from a peer that is this user. No toolkit: the picker's main
// loop watches the descriptors and calls in here.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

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
  Request,    // a whole request from this user: answer it (answer_request)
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

// Reads what the peer has sent so far; `request` receives the request on Request.
// Nothing is answered here.
PeerVerdict read_request(PeerConnection& peer, WakeRequest& request);

// What came of answering a request.
enum class Answer {
  Taken,         // answered kResidentReply, and the sender still waits: act on it now
  SenderGone,    // the sender no longer waits for the answer (it has started a picker
                 // of its own): dropped
  OtherDisplay,  // for another display than `own_display`: answered kOtherDisplayReply,
                 // so the sender tries elsewhere; never acted on
};

// Answers a request read from `peer` by a resident that serves `own_display` (the name
// display_name() gives for the display it opened).
Answer answer_request(PeerConnection& peer, const WakeRequest& request,
                      std::string_view own_display);

// Accepts the connections waiting on `listening` and closes them unanswered; how many.
// A resident that cannot open its display does this before it ends, so that the key
// press that socket activation started it for, whose connection the user manager keeps
// waiting, starts the picker itself at once instead of at its time-out.
std::size_t close_waiting_peers(int listening);

}  // namespace teskpick
