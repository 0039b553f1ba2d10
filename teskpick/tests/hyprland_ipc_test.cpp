#include "hyprland_ipc.hpp"

#include <gtest/gtest.h>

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

std::size_t open_descriptors() {
  const std::filesystem::directory_iterator entries("/proc/self/fd");
  return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

TEST(HyprlandSocketPath, FromSignatureAndRuntimeDirectory) {
  const struct {
    std::optional<std::string> signature;
    std::optional<std::string> runtime;
    std::optional<std::string> want;
  } cases[] = {
      {"abc", "/run/user/1234", "/run/user/1234/hypr/abc/.socket.sock"},
      {"abc", std::nullopt, "/run/user/1000/hypr/abc/.socket.sock"},
      {"abc", "", "/hypr/abc/.socket.sock"},
      {"abc", "\xff/run", "/run/user/1000/hypr/abc/.socket.sock"},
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
  EXPECT_EQ(hyprland_request("j/activewindow"), big);
  EXPECT_EQ(hyprland_request("j/monitors"), "");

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
    EXPECT_EQ(hyprland_request("j/monitors"), std::nullopt);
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
    EXPECT_EQ(hyprland_request("j/monitors"), "ok");
  }
  {
    FakeHyprland hyprland(std::string(108 - around, 's'));
    ASSERT_EQ(hyprland.path().size(), 108u);
    EXPECT_EQ(hyprland_request("j/monitors"), std::nullopt);
    EXPECT_FALSE(hyprland.has_pending_connection());
  }
}

// The one slow test: each case waits out the 2-second time-out.
TEST(HyprlandRequest, UnresponsiveCompositorGivesNone) {
  {
    SCOPED_TRACE("accepts and never answers");
    FakeHyprland hyprland;
    hyprland.stay_silent();
    EXPECT_EQ(hyprland_request("j/activewindow"), std::nullopt);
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
    EXPECT_EQ(active_window(), std::nullopt);
  }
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
