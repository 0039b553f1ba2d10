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
#include <future>
#include <thread>

#include "resident_socket.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

using namespace std::chrono_literals;
constexpr const char* kDisplay = "wayland-test";
constexpr uid_t kNobody = 65534;

// Serves connections on `listening` until one brings a request or `limit` passes; the
// request, if one came.
std::optional<ResidentRequest> serve_one(int listening, std::chrono::milliseconds limit = 5000ms) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::optional<PeerConnection> peer;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd watched{peer ? peer->socket.get() : listening, POLLIN, 0};
    if (::poll(&watched, 1, 20) <= 0) continue;
    if (!peer) {
      peer = accept_peer(listening);
      continue;
    }
    ResidentRequest request{};
    const auto verdict = read_request(*peer, request);
    if (verdict == PeerVerdict::Request) return request;
    if (verdict != PeerVerdict::Pending) peer.reset();
  }
  return std::nullopt;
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

  for (const auto request : {ResidentRequest::Toggle, ResidentRequest::Hide}) {
    auto served = std::async(std::launch::async, serve_one, listening->fd(), 5000ms);
    EXPECT_TRUE(wake_resident({temp_ / "missing.sock", socket_path()}, request));
    EXPECT_EQ(served.get(), request);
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
    EXPECT_FALSE(wake_resident({path}, ResidentRequest::Toggle, {200ms})) << name;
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
  auto served = std::async(std::launch::async, serve_one, listening->fd(), 1000ms);
  EXPECT_FALSE(wake_resident({socket_path()}, ResidentRequest::Toggle));
  EXPECT_EQ(served.get(), std::nullopt) << "not even connected to";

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
  auto served = std::async(std::launch::async, serve_one, after_a_crash->fd(), 5000ms);
  EXPECT_TRUE(wake_resident({socket_path()}, ResidentRequest::Show));
  EXPECT_EQ(served.get(), ResidentRequest::Show);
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
// ignored without an answer.
TEST(ReadRequest, TakesOneWholeRequestAndAnswersItAlone) {
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // sent one after another
    bool close_after;
    PeerVerdict verdict;
  };
  const Case cases[] = {
      {"toggle", {"toggle\n"}, false, PeerVerdict::Request},
      {"in pieces", {"to", "ggle", "\n"}, false, PeerVerdict::Request},
      {"then closed", {"show\n"}, true, PeerVerdict::Request},
      {"unknown word", {"quit\n"}, false, PeerVerdict::Malformed},
      {"two requests", {"show\nhide\n"}, false, PeerVerdict::Malformed},
      {"too long", {std::string(40, 'x')}, false, PeerVerdict::Malformed},
      {"cut short", {"togg"}, true, PeerVerdict::Malformed},
      {"nothing", {}, true, PeerVerdict::Gone},
  };
  for (const auto& [name, pieces, close_after, want] : cases) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends), 0);
    PeerConnection peer{UniqueFd(ends[0]), {}};
    UniqueFd client(ends[1]);
    PeerVerdict verdict = PeerVerdict::Pending;
    ResidentRequest request{};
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
    char answer[8] = {};
    const ssize_t got = ::recv(client.get(), answer, sizeof answer, MSG_DONTWAIT);
    if (want == PeerVerdict::Request) {
      EXPECT_EQ(std::string(answer, got > 0 ? got : 0), kResidentReply) << name;
    } else {
      EXPECT_LE(got, 0) << name << ": no answer";
    }
  }
}

// A resident that socket activation starts answers the connections already waiting
// before it builds anything, so the key press that started it is not left waiting.
TEST_F(ResidentSocketTest, ConnectionsWaitingAtTheStartAreAnsweredFirst) {
  auto listening = bind();
  ASSERT_TRUE(listening.has_value()) << listening.error();
  auto key = std::async(std::launch::async, [&] {
    return wake_resident({socket_path()}, ResidentRequest::Toggle, {5000ms});
  });
  const auto connect_and_send = [&](const std::string& bytes) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, socket_path().c_str());
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    return fd;
  };
  std::this_thread::sleep_for(200ms);  // the key's connection waits, as at activation
  const UniqueFd other = connect_and_send("nonsense\n");

  const auto settled = answer_waiting_peers(listening->fd(), 500ms);
  ASSERT_EQ(settled.size(), 2u);
  EXPECT_EQ(settled[0].verdict, PeerVerdict::Request);
  EXPECT_EQ(settled[0].request, ResidentRequest::Toggle);
  EXPECT_EQ(settled[1].verdict, PeerVerdict::Malformed);
  EXPECT_TRUE(key.get()) << "answered before anything was built";
  EXPECT_TRUE(answer_waiting_peers(listening->fd(), 100ms).empty()) << "none left";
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
    (void)!::write(fd, "toggle\n", 7);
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
  ResidentRequest request{};
  EXPECT_EQ(read_request(*peer, request), PeerVerdict::Foreign);
  peer.reset();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace teskpick
