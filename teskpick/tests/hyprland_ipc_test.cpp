#include "hyprland_ipc.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "fake_hyprland.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

using testing_support::ScopedEnv;
using namespace std::chrono_literals;

std::expected<std::string, SocketFailure> request(std::string_view text) {
  return hyprland_request(text, compositor_deadline());
}

std::size_t open_descriptors() {
  const std::filesystem::directory_iterator entries("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

TEST(RuntimeDirectory, FallsBackToTheCallersOwnUid) {
  const struct {
    std::optional<std::string> from_environment;
    uid_t uid;
    std::string want;
  } cases[] = {
      {std::nullopt, 1000, "/run/user/1000"},
      {std::nullopt, 1001, "/run/user/1001"},
      {std::nullopt, 0, "/run/user/0"},
      {std::nullopt, 4294967294u, "/run/user/4294967294"},
      {"/run/user/1234", 1000, "/run/user/1234"},
      {"", 1000, ""},  // set but empty: taken as it is, as before
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runtime_directory(c.from_environment, c.uid), c.want)
        << testing::PrintToString(c.from_environment) << " " << c.uid;
  }
}

TEST(OwnPeer, OnlyThisUsersCompositorIsSpokenTo) {
  const struct {
    std::optional<uid_t> peer;
    uid_t own;
    bool want;
  } cases[] = {
      {1000, 1000, true},       {0, 0, true},         {1001, 1000, false},
      {0, 1000, false},  // root's socket is not this user's compositor
      {1000, 0, false},         {65534, 1000, false}, {std::nullopt, 1000, false},  // unread
      {std::nullopt, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_own_peer(c.peer, c.own), c.want) << testing::PrintToString(c.peer) << " " << c.own;
  }
}

TEST(HyprlandSocketPath, FromSignatureAndRuntimeDirectory) {
  const std::string own = "/run/user/" + std::to_string(::getuid());
  const struct {
    std::optional<std::string> signature;
    std::optional<std::string> runtime;
    std::optional<std::string> want;
  } cases[] = {
      {"abc", "/run/user/1234", "/run/user/1234/hypr/abc/.socket.sock"},
      {"abc", std::nullopt, own + "/hypr/abc/.socket.sock"},
      {"abc", "", "/hypr/abc/.socket.sock"},
      {"abc", "\xff/run", own + "/hypr/abc/.socket.sock"},
      {"abc", "/run/user/1234/", "/run/user/1234//hypr/abc/.socket.sock"},
      {"abc", "relative/../dir", "relative/../dir/hypr/abc/.socket.sock"},
      {"", "/run/user/1234", "/run/user/1234/hypr//.socket.sock"},
      {"a/b", "/r", "/r/hypr/a/b/.socket.sock"},
      {std::nullopt, "/run/user/1234", std::nullopt},
      {"ab\xc3", "/run/user/1234", std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv env;
    c.signature ? env.set("HYPRLAND_INSTANCE_SIGNATURE", *c.signature)
                : env.unset("HYPRLAND_INSTANCE_SIGNATURE");
    c.runtime ? env.set("XDG_RUNTIME_DIR", *c.runtime) : env.unset("XDG_RUNTIME_DIR");
    EXPECT_EQ(hyprland_socket_path(), c.want)
        << testing::PrintToString(c.signature) << " " << testing::PrintToString(c.runtime);
  }
}

TEST(HyprlandRequest, SendsOnlyTheRequestAndReadsTheWholeReply) {
  FakeHyprland hyprland;
  std::string big(3 << 20, 'x');  // far more than one read or a socket buffer holds
  hyprland.answer({big, ""});

  // The fake answers only after the client's end of file, so a reply at all shows that
  // the request was ended by shutting down the writing side.
  EXPECT_EQ(request("j/activewindow"), big);
  EXPECT_EQ(request("j/monitors"), "");

  const auto exchanges = hyprland.exchanges();
  ASSERT_EQ(exchanges.size(), 2u);
  EXPECT_EQ(exchanges[0].request, "j/activewindow");
  EXPECT_EQ(exchanges[1].request, "j/monitors");
  EXPECT_TRUE(exchanges[0].sockets_close_on_exec);
}

TEST(HyprlandQueries, AskForTheActiveWindowThenTheMonitors) {
  FakeHyprland hyprland;
  hyprland.answer({
      R"({"address": "0x5a1f3c2e8d40", "at": [40, 60], "size": [1200, 700],
          "workspace": {"id": 3, "name": "3"}, "class": "org.gnome.Nautilus",
          "title": "Files", "pid": 2231, "fullscreen": 0, "grouped": [], "tags": []})",
      R"([{"id": 0, "name": "HDMI-A-1", "x": -1920, "y": 0, "width": 1920, "height": 1080,
           "activeWorkspace": {"id": 3, "name": "3"}, "scale": 1.00, "focused": true}])",
      "{}\n",
      "unknown request",
  });

  EXPECT_EQ(active_window(), (ActiveWindow{.class_name = "org.gnome.Nautilus",
                                           .fullscreen = false,
                                           .at = {40, 60},
                                           .size = {1200, 700}}));
  EXPECT_EQ(
      focused_monitor(),
      (Monitor{
          .name = "HDMI-A-1", .x = -1920, .y = 0, .width = 1920, .height = 1080, .focused = true}));
  EXPECT_EQ(active_window(), std::nullopt);    // nothing focused
  EXPECT_EQ(focused_monitor(), std::nullopt);  // not JSON

  const auto exchanges = hyprland.exchanges();
  ASSERT_EQ(exchanges.size(), 4u);
  EXPECT_EQ(exchanges[0].request, "j/activewindow");
  EXPECT_EQ(exchanges[1].request, "j/monitors");
}

TEST(HyprlandRequest, UnsetSignatureTouchesNoSocket) {
  // A compositor whose signature is the empty text: reachable when the variable is set
  // but empty, and not when it is unset.
  FakeHyprland hyprland("");
  {
    ScopedEnv env;
    env.unset("HYPRLAND_INSTANCE_SIGNATURE");
    EXPECT_EQ(active_window(), std::nullopt);
    EXPECT_EQ(focused_monitor(), std::nullopt);
    EXPECT_EQ(request("j/monitors"), std::unexpected(SocketFailure::Unreachable));
  }
  EXPECT_FALSE(hyprland.has_pending_connection());

  hyprland.answer({"[]"});
  EXPECT_EQ(hyprland_json("j/monitors"), std::optional(nlohmann::json::array()));
  EXPECT_EQ(hyprland.exchanges().size(), 1u);
}

TEST(HyprlandRequest, SocketAddressLengthLimit) {
  // sun_path holds 108 bytes, one of which the client keeps for the terminator.
  const testing_support::TempDir probe;
  const std::size_t around = probe.str().size() + std::string("/hypr//.socket.sock").size();
  if (around >= 107) GTEST_SKIP() << "the temporary directory's path is too long";
  {
    FakeHyprland hyprland(std::string(107 - around, 's'));
    ASSERT_EQ(hyprland.path().size(), 107u);
    hyprland.answer({"ok"});
    EXPECT_EQ(request("j/monitors"), "ok");
  }
  {
    FakeHyprland hyprland(std::string(108 - around, 's'));
    ASSERT_EQ(hyprland.path().size(), 108u);
    EXPECT_EQ(request("j/monitors"), std::unexpected(SocketFailure::Unreachable));
    EXPECT_FALSE(hyprland.has_pending_connection());
  }
}

// Slow, as the trickle below: each case waits out the 2-second deadline.
TEST(HyprlandRequest, UnresponsiveCompositorGivesNone) {
  {
    SCOPED_TRACE("accepts and never answers");
    FakeHyprland hyprland;
    hyprland.stay_silent();
    EXPECT_EQ(request("j/activewindow"), std::unexpected(SocketFailure::TimedOut));
    hyprland.release();
    const auto exchanges = hyprland.exchanges();
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_EQ(exchanges[0].request, "j/activewindow");
  }
  {
    // Without a time-out already on the socket, connecting would wait here forever.
    SCOPED_TRACE("never accepts");
    FakeHyprland hyprland;
    hyprland.fill_backlog();
    EXPECT_EQ(request("j/activewindow"), std::unexpected(SocketFailure::TimedOut));
    EXPECT_EQ(active_window(), std::nullopt);
  }
}

// The deadline holds for the whole exchange: a byte a second, for a minute, never lets a
// time-out on each read run out.
TEST(HyprlandRequest, ATrickleEndsAtTheDeadline) {
  FakeHyprland hyprland;
  const std::string reply = R"({"class": "org.keepassxc.KeePassXC", "title": "a minute long"})";
  ASSERT_GE(reply.size(), 60u);
  hyprland.trickle(reply, 1s);
  EXPECT_EQ(request("j/activewindow"), std::unexpected(SocketFailure::TimedOut));
  hyprland.release();
  EXPECT_LT(hyprland.bytes_sent(), reply.size());
}

TEST(HyprlandRequest, AnAnswerPastTheCapIsRefusedUnread) {
  const std::string at_cap(kMaxCompositorAnswer, ' ');
  {
    FakeHyprland hyprland;
    hyprland.answer({at_cap});
    EXPECT_EQ(request("j/clients"), at_cap);
  }
  {
    FakeHyprland hyprland;
    hyprland.answer_until_hung_up(at_cap + "[]");
    EXPECT_EQ(request("j/clients"), std::unexpected(SocketFailure::TooLong));
  }
  {
    // Far past it: the client stops reading at the cap, and holds no more than that.
    FakeHyprland hyprland;
    const std::string flood(8 * kMaxCompositorAnswer, '[');
    hyprland.answer_until_hung_up(flood);
    EXPECT_EQ(request("j/clients"), std::unexpected(SocketFailure::TooLong));
    EXPECT_LT(hyprland.bytes_sent(), 2 * kMaxCompositorAnswer);
  }
}

// The refusing side of the peer check needs a compositor of another user, which a test
// cannot start; the check itself is OwnPeer's table, and every exchange with a fake here
// goes through it as the same user.
TEST(HyprlandRequest, ASocketNobodyAcceptsOnIsUnreachable) {
  FakeHyprland hyprland;
  const std::string path = hyprland.path() + ".closed";
  // Bound and closed without listening: connecting is refused.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  {
    const UniqueFd bound(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::bind(bound.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  EXPECT_EQ(connect_unix_socket(path, compositor_deadline()),
            std::unexpected(SocketFailure::Unreachable));
  EXPECT_EQ(connect_unix_socket(path + ".absent", compositor_deadline()),
            std::unexpected(SocketFailure::Unreachable));
  // A deadline already gone connects to nothing, even where a compositor listens.
  EXPECT_EQ(connect_unix_socket(hyprland.path(), std::chrono::steady_clock::now() - 1ms),
            std::unexpected(SocketFailure::TimedOut));
  EXPECT_FALSE(hyprland.has_pending_connection());
}

TEST(HyprlandRequest, NoDescriptorLeaks) {
  FakeHyprland hyprland;
  const testing_support::TempDir elsewhere;
  const std::string not_a_socket = elsewhere / "hypr/file/.socket.sock";
  std::filesystem::create_directories(elsewhere / "hypr/file");
  { std::ofstream(not_a_socket) << "x"; }
  constexpr int kRounds = 50;
  const auto before = open_descriptors();

  for (int i = 0; i < kRounds; ++i) {
    ScopedEnv env;
    env.unset("HYPRLAND_INSTANCE_SIGNATURE");
    EXPECT_EQ(active_window(), std::nullopt);
    env.set("HYPRLAND_INSTANCE_SIGNATURE", "absent");  // no such socket
    EXPECT_EQ(active_window(), std::nullopt);
    env.set("HYPRLAND_INSTANCE_SIGNATURE", std::string(200, 'l'));  // too long an address
    EXPECT_EQ(active_window(), std::nullopt);
    env.set("HYPRLAND_INSTANCE_SIGNATURE", "file").set("XDG_RUNTIME_DIR", elsewhere.str());
    EXPECT_EQ(focused_monitor(), std::nullopt);  // nothing listens on a plain file
  }
  hyprland.answer(std::vector<std::string>(kRounds, "not json"));
  for (int i = 0; i < kRounds; ++i) EXPECT_EQ(focused_monitor(), std::nullopt);
  EXPECT_EQ(hyprland.exchanges().size(), static_cast<std::size_t>(kRounds));

  EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace teskpick
