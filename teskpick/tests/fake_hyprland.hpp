// A stand-in for Hyprland's request socket, served from a thread of the test. It lives
// in a private runtime directory, and the environment points the client at it for the
// fake's lifetime.
#pragma once

#include <chrono>
#include <cstddef>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "scoped_env.hpp"
#include "temp_dir.hpp"
#include "unique_fd.hpp"

namespace teskpick {

// What one connection brought.
struct Exchange {
  std::string request;
  // Whether every socket of the process was close-on-exec while the client was connected.
  bool sockets_close_on_exec = false;
};

class FakeHyprland {
 public:
  explicit FakeHyprland(const std::string& signature = "sig");
  FakeHyprland(const FakeHyprland&) = delete;
  FakeHyprland& operator=(const FakeHyprland&) = delete;
  ~FakeHyprland();

  const std::string& path() const { return path_; }

  // Answers one connection per reply, in order: reads the request to end of file, writes
  // the reply and closes. A reply is only written once the client has ended its request.
  void answer(std::vector<std::string> replies);

  // Takes one connection and reads the request, then answers nothing and keeps the
  // connection open until `release`.
  void stay_silent();
  // Both: answers the replies as answer() does, then stays silent on the next connection.
  void answer_then_stay_silent(std::vector<std::string> replies);
  void release();

  // Takes one connection, reads the request, then writes `reply` a byte at a time, `gap`
  // apart, until the client hangs up or `release`.
  void trickle(std::string reply, std::chrono::milliseconds gap);
  // Takes one connection, reads the request, then writes `reply` for as long as the client
  // reads it; a client that hangs up ends it without a failure.
  void answer_until_hung_up(std::string reply);
  // Waits for the server thread; how many bytes of its reply the last connection took
  // before it hung up (the socket's buffers included), under the two above.
  std::size_t bytes_sent();

  // Leaves connections unaccepted until the backlog is full, so the next client cannot
  // even connect.
  void fill_backlog();

  // Whether a client is waiting to be accepted.
  bool has_pending_connection() const;

  // Waits for the server thread; what each connection brought, in order.
  std::vector<Exchange> exchanges();

 private:
  testing_support::TempDir dir_;
  testing_support::ScopedEnv env_;
  std::string path_;
  UniqueFd listener_;
  std::vector<UniqueFd> waiting_;
  std::thread server_;
  std::vector<Exchange> exchanges_;
  std::size_t bytes_sent_ = 0;
  std::promise<void> released_;
};

}  // namespace teskpick
