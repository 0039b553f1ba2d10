// The front program's request and the resident's socket, against each other and against
// whatever else may lie at the socket's path.
#include "wake_resident.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "resident_socket.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

using namespace std::chrono_literals;
constexpr const char* kDisplay = "wayland-test";
constexpr uid_t kNobody = 65534;

const WakeRequest kToggle{ResidentRequest::Toggle, kDisplay};

// Serves connections on `listening` as a resident for `own_display` does, until one
// brings a request or `limit` passes; the request and what came of answering it.
struct Served {
  WakeRequest request;
  Answer answer;
};
std::optional<Served> serve_one(int listening, std::chrono::milliseconds limit = 5000ms,
                                std::string own_display = kDisplay) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<PeerConnection> peer;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd watched{peer ? peer->socket.get() : listening, POLLIN, 0};
    if (::poll(&watched, 1, 20) <= 0) continue;
    if (!peer) {
      peer = accept_peer(listening);
      continue;
    }
    WakeRequest request;
    const auto verdict = read_request(*peer, request);
    if (verdict == PeerVerdict::Request) {
      return Served{request, answer_request(*peer, request, own_display)};
    }
    if (verdict != PeerVerdict::Pending) peer.reset();
  }
  return std::nullopt;
}

// What a resident that took `request` was asked.
std::optional<WakeRequest> taken(const std::optional<Served>& served) {
  if (!served || served->answer != Answer::Taken) return std::nullopt;
  return served->request;
}

// A socket file that nobody serves: a resident that died without removing it.
void leave_stale_socket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

class ResidentSocketTest : public testing::Test {
 protected:
  std::string runtime() const { return temp_.str(); }
  std::string socket_path() const { return temp_ / "teskpick-wayland-test.sock"; }
  std::expected<ListeningSocket, std::string> bind() const {
    return bind_display_socket(runtime().c_str(), kDisplay);
  }

  testing_support::TempDir temp_;
};

TEST_F(ResidentSocketTest, AResidentOfThisUserTakesTheRequest) {
  auto listening = bind();
  ASSERT_TRUE(listening.has_value()) << listening.error();
  struct stat info {};
  ASSERT_EQ(::lstat(socket_path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(info.st_uid, ::geteuid());

  for (const auto action : {ResidentRequest::Toggle, ResidentRequest::Hide}) {
    const WakeRequest request{action, kDisplay};
    auto served = std::async(std::launch::async, serve_one, listening->fd(), 5000ms, kDisplay);
    EXPECT_TRUE(wake_resident({temp_ / "missing.sock", socket_path()}, request));
    EXPECT_EQ(taken(served.get()), request);
  }
}

// Whatever else lies at the path, the front program learns at once that no resident
// answers, and starts the picker itself.
TEST_F(ResidentSocketTest, NoResidentIsFoundQuickly) {
  const std::string path = socket_path();
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  std::optional<ListeningSocket> silent;  // takes connections, answers none
  const Case cases[] = {
      {"nothing there", [] {}},
      {"a stale socket", [&] { leave_stale_socket(path); }},
      {"a plain file", [&] { std::ofstream(path) << "toggle\n"; }},
      {"a folder", [&] { std::filesystem::create_directory(path); }},
      {"a resident that never answers",
       [&] {
         auto bound = bind();
         ASSERT_TRUE(bound.has_value()) << bound.error();
         silent.emplace(std::move(*bound));
       }},
  };
  for (const auto& [name, arrange] : cases) {
    std::filesystem::remove_all(path);
    arrange();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(wake_resident({path}, kToggle, {200ms})) << name;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 2s) << name << ": no hang";
    std::cout << name << ": " << std::chrono::duration_cast<std::chrono::microseconds>(took).count()
              << " us\n";
    silent.reset();
  }
}

// In a runtime directory another user could have placed a socket of its own: the front
// program talks to none but this user's, and no resident starts in its place.
TEST_F(ResidentSocketTest, AnotherUsersSocketIsNeverUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  auto listening = bind();
  ASSERT_TRUE(listening.has_value()) << listening.error();
  ASSERT_EQ(::chown(socket_path().c_str(), kNobody, kNobody), 0);
  auto served = std::async(std::launch::async, serve_one, listening->fd(), 1000ms, kDisplay);
  EXPECT_FALSE(wake_resident({socket_path()}, kToggle));
  EXPECT_FALSE(served.get().has_value()) << "not even connected to";

  // Left behind by another user's resident, it is not ours to remove.
  listening = std::unexpected(std::string("gone"));
  leave_stale_socket(socket_path());
  ASSERT_EQ(::chown(socket_path().c_str(), kNobody, kNobody), 0);
  const auto refused = bind();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), socket_path() + " belongs to another user");
  EXPECT_TRUE(std::filesystem::exists(socket_path()));
}

TEST_F(ResidentSocketTest, OneResidentPerDisplayAndItsLeftoversReplaced) {
  auto first = bind();
  ASSERT_TRUE(first.has_value()) << first.error();
  const auto second = bind();
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "a resident picker already runs for this display (" +
                                (temp_ / "teskpick-wayland-test.lock") + ")");

  first = std::unexpected(std::string("gone"));
  EXPECT_FALSE(std::filesystem::exists(socket_path())) << "removed when the resident ends";

  leave_stale_socket(socket_path());
  auto after_a_crash = bind();
  ASSERT_TRUE(after_a_crash.has_value()) << after_a_crash.error();
  auto served = std::async(std::launch::async, serve_one, after_a_crash->fd(), 5000ms, kDisplay);
  const WakeRequest show{ResidentRequest::Show, kDisplay};
  EXPECT_TRUE(wake_resident({socket_path()}, show));
  EXPECT_EQ(taken(served.get()), show);
}

TEST_F(ResidentSocketTest, WhatIsNoSocketOfOursIsLeftAlone) {
  std::ofstream(socket_path()) << "someone's notes";
  const auto refused = bind();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), socket_path() + " is in the way: it is no socket");
  EXPECT_TRUE(std::filesystem::is_regular_file(socket_path()));

  const auto no_runtime = bind_display_socket(nullptr, kDisplay);
  ASSERT_FALSE(no_runtime.has_value());
  EXPECT_NE(no_runtime.error().find("XDG_RUNTIME_DIR"), std::string::npos) << no_runtime.error();
}

// What a peer may send: a whole request, perhaps in pieces, or anything else, which is
// ignored. Reading answers nothing.
TEST(ReadRequest, TakesOneWholeRequestAndAnswersNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // sent one after another
    bool close_after;
    PeerVerdict verdict;
  };
  const Case cases[] = {
      {"toggle", {"toggle display=wayland-test\n"}, false, PeerVerdict::Request},
      {"in pieces", {"to", "ggle disp", "lay=wayland-test", "\n"}, false, PeerVerdict::Request},
      {"then closed", {"show display=wayland-test\n"}, true, PeerVerdict::Request},
      {"no display", {"toggle\n"}, false, PeerVerdict::Malformed},
      {"unknown word", {"quit display=wayland-test\n"}, false, PeerVerdict::Malformed},
      {"two requests", {"show display=a\nhide display=a\n"}, false, PeerVerdict::Malformed},
      {"too long", {std::string(kMaxRequestBytes + 1, 'x')}, false, PeerVerdict::Malformed},
      {"cut short", {"toggle disp"}, true, PeerVerdict::Malformed},
      {"nothing", {}, true, PeerVerdict::Gone},
  };
  for (const auto& [name, pieces, close_after, want] : cases) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
    PeerConnection peer{UniqueFd(ends[0]), {}};
    UniqueFd client(ends[1]);
    PeerVerdict verdict = PeerVerdict::Pending;
    WakeRequest request;
    for (const auto& piece : pieces) {
      ASSERT_EQ(::send(client.get(), piece.data(), piece.size(), 0),
                static_cast<ssize_t>(piece.size()));
      verdict = read_request(peer, request);
      if (verdict != PeerVerdict::Pending) break;
    }
    if (close_after && verdict == PeerVerdict::Pending) {
      ::shutdown(client.get(), SHUT_WR);
      verdict = read_request(peer, request);
    }
    EXPECT_EQ(verdict, want) << name;
    if (want == PeerVerdict::Request) {
      EXPECT_EQ(request.display, kDisplay) << name;
    }
    char answer[8] = {};
    EXPECT_LE(::recv(client.get(), answer, sizeof answer, MSG_DONTWAIT), 0) << name << ": answered";
  }
}

// The answer tells the sender whether its request was taken; a request is acted on
// only when that answer reached a sender that still waits for it. One that has given up
// shuts its receiving side first, and may not have closed the connection yet.
TEST(AnswerRequest, ActedOnOnlyWhileTheSenderWaits) {
  struct Case {
    const char* name;
    const char* display;              // the request's
    std::function<void(int)> sender;  // what the sender did meanwhile
    Answer answer;
    std::string reply;  // what the sender can read
  };
  const auto waits = [](int) {};
  const auto gave_up = [](int fd) { ::shutdown(fd, SHUT_RD); };
  const Case cases[] = {
      {"waits", kDisplay, waits, Answer::Taken, std::string(kResidentReply)},
      {"gave up", kDisplay, gave_up, Answer::SenderGone, ""},
      {"another display", "wayland-2", waits, Answer::OtherDisplay,
       std::string(kOtherDisplayReply)},
      {"another display, gave up", "wayland-2", gave_up, Answer::OtherDisplay, ""},
  };
  for (const auto& [name, display, sender, want, reply] : cases) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
    PeerConnection peer{UniqueFd(ends[0]), {}};
    UniqueFd client(ends[1]);
    sender(client.get());
    EXPECT_EQ(answer_request(peer, {ResidentRequest::Toggle, display}, kDisplay), want) << name;
    char answer[32] = {};
    const ssize_t got = ::recv(client.get(), answer, sizeof answer, MSG_DONTWAIT);
    EXPECT_EQ(std::string(answer, got > 0 ? got : 0), reply) << name;
  }
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
  PeerConnection peer{UniqueFd(ends[0]), {}};
  ::close(ends[1]);
  EXPECT_EQ(answer_request(peer, kToggle, kDisplay), Answer::SenderGone) << "closed";
}

// A resident held up past the front's wait (its main loop busy) finds the request in
// its queue later: the front has started a picker of its own by then, and the request
// is dropped, not served a second time.
TEST_F(ResidentSocketTest, ARequestWhoseSenderGaveUpIsDropped) {
  auto listening = bind();
  ASSERT_TRUE(listening.has_value()) << listening.error();
  EXPECT_FALSE(wake_resident({socket_path()}, kToggle, {300ms}));
  const auto served = serve_one(listening->fd(), 5000ms, kDisplay);
  ASSERT_TRUE(served.has_value()) << "the request waited in the queue";
  EXPECT_EQ(served->request, kToggle);
  EXPECT_EQ(served->answer, Answer::SenderGone);
}

// The socket that socket activation provides serves every display; a resident for
// another display turns the request away, and the front goes on to its next socket.
TEST_F(ResidentSocketTest, AResidentOfAnotherDisplayTurnsTheRequestAway) {
  auto own = bind();
  ASSERT_TRUE(own.has_value()) << own.error();
  auto other = bind_display_socket(runtime().c_str(), "wayland-other");
  ASSERT_TRUE(other.has_value()) << other.error();
  const std::string other_path = temp_ / "teskpick-wayland-other.sock";

  auto turned_away =
      std::async(std::launch::async, serve_one, other->fd(), 5000ms, std::string("wayland-other"));
  auto served = std::async(std::launch::async, serve_one, own->fd(), 5000ms, kDisplay);
  EXPECT_TRUE(wake_resident({other_path, socket_path()}, kToggle));
  const auto away = turned_away.get();
  ASSERT_TRUE(away.has_value());
  EXPECT_EQ(away->answer, Answer::OtherDisplay);
  EXPECT_EQ(taken(served.get()), kToggle);

  turned_away =
      std::async(std::launch::async, serve_one, other->fd(), 5000ms, std::string("wayland-other"));
  EXPECT_FALSE(wake_resident({other_path}, kToggle)) << "the picker starts in its place";
  const auto alone = turned_away.get();
  ASSERT_TRUE(alone.has_value());
  EXPECT_EQ(alone->answer, Answer::OtherDisplay);
}

// A listener whose backlog is full (a resident busy for a moment while key presses pile
// up) takes the connection once it has room, within the front's time.
TEST_F(ResidentSocketTest, AFullBacklogTakesTheConnectionOnceThereIsRoom) {
  UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, socket_path().c_str());
  ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
            0);
  ASSERT_EQ(::listen(listening.get(), 1), 0);
  std::vector<UniqueFd> queued;
  int refused = 0;
  while (queued.size() < 64) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      refused = errno;
      break;
    }
    queued.push_back(std::move(fd));
  }
  ASSERT_EQ(refused, EAGAIN) << "the backlog is full, and a connect that does not wait fails";

  auto key =
      std::async(std::launch::async, [&] { return wake_resident({socket_path()}, kToggle); });
  std::this_thread::sleep_for(300ms);  // the key's connect waits for room meanwhile
  for (std::size_t room = 0; room < queued.size(); ++room) {
    ASSERT_TRUE(accept_peer(listening.get()).has_value()) << "a waiting connection taken";
  }
  EXPECT_EQ(taken(serve_one(listening.get(), 5000ms, kDisplay)), kToggle);
  EXPECT_TRUE(key.get());
}

// A resident that cannot open its display lets the connections waiting for it go
// unanswered: the key press that socket activation started it for, whose connection
// the user manager would keep queued, starts the picker itself at once.
TEST_F(ResidentSocketTest, WaitingConnectionsAreClosedUnanswered) {
  auto listening = bind();
  ASSERT_TRUE(listening.has_value()) << listening.error();
  auto key = std::async(std::launch::async,
                        [&] { return wake_resident({socket_path()}, kToggle, {60s}); });
  pollfd watched{listening->fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&watched, 1, 10000), 1) << "the key's connection waits";
  EXPECT_EQ(close_waiting_peers(listening->fd()), 1u);
  ASSERT_EQ(key.wait_for(20s), std::future_status::ready) << "not held up to its time-out";
  EXPECT_FALSE(key.get());
  EXPECT_EQ(close_waiting_peers(listening->fd()), 0u) << "none left";
}

// The socket's mode keeps other users out; should one still get a connection in (here,
// root opens it up), its request is not served.
TEST_F(ResidentSocketTest, ARequestFromAnotherUserIsNotServed) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  auto listening = bind();
  ASSERT_TRUE(listening.has_value()) << listening.error();
  ASSERT_EQ(::chmod(socket_path().c_str(), 0666), 0);
  ASSERT_EQ(::chmod(runtime().c_str(), 0755), 0);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(3);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path().c_str());
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::_exit(4);
    }
    (void)!::write(fd, "toggle display=wayland-test\n", 28);
    char answer[8];
    ::_exit(::read(fd, answer, sizeof answer) > 0 ? 1 : 0);  // 0: no answer came
  }
  std::optional<PeerConnection> peer;
  for (int i = 0; i < 250 && !peer; ++i) {
    peer = accept_peer(listening->fd());
    if (!peer) std::this_thread::sleep_for(20ms);
  }
  ASSERT_TRUE(peer.has_value());
  std::this_thread::sleep_for(100ms);
  WakeRequest request;
  EXPECT_EQ(read_request(*peer, request), PeerVerdict::Foreign);
  peer.reset();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace teskpick
