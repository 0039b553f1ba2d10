// --ignore-app: the focused application as Hyprland and sway name it, and the copies kept
// out by it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_screen.hpp"
#include "fake_hyprland.hpp"
#include "focused_app.hpp"
#include "process.hpp"
#include "recorder_fixture.hpp"
#include "sway_tree.hpp"
#include "unix_socket.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

json window(const std::string& app_id, bool focused = false) {
  return {{"type", "con"}, {"app_id", app_id}, {"focused", focused}, {"nodes", json::array()}};
}

// Lists of nodes as vectors: a braced list of one JSON value would be that value itself.
json tree_with(const std::vector<json>& workspace_nodes, const std::vector<json>& floating = {},
               bool workspace_focused = false) {
  const json workspace = {{"type", "workspace"},
                          {"focused", workspace_focused},
                          {"nodes", json(workspace_nodes)},
                          {"floating_nodes", json(floating)}};
  const json output = {{"type", "output"}, {"focused", false}, {"nodes", json::array({workspace})}};
  return {{"type", "root"}, {"focused", false}, {"nodes", json::array({output})}};
}

TEST(SwayTree, NamesTheFocusedWindowsApplication) {
  const json x11 = {{"type", "con"},
                    {"app_id", nullptr},
                    {"focused", true},
                    {"window_properties", {{"class", "KeePass2"}, {"instance", "keepass"}}}};
  const json split = {
      {"type", "con"},
      {"focused", false},
      {"nodes", json::array({window("foot"), window("org.keepassxc.KeePassXC", true)})}};
  const std::pair<json, std::optional<std::string>> cases[] = {
      {tree_with({window("foot", true), window("firefox")}), "foot"},
      {tree_with({split}), "org.keepassxc.KeePassXC"},
      {tree_with({window("foot")}, {window("Bitwarden", true)}), "Bitwarden"},
      {tree_with({x11}), "KeePass2"},
      {tree_with({}, {}, true), ""},  // an empty workspace
      {tree_with({window("foot")}), ""},
      {json::array(), std::nullopt},
      {tree_with({json("not a node")}), std::nullopt},
      {json{{"nodes", "not a list"}}, std::nullopt},
  };
  for (const auto& [tree, app] : cases) EXPECT_EQ(focused_app_in_tree(tree), app) << tree.dump();

  // Nested far deeper than any real tree, and walked without recursion.
  json deep = window("deep", true);
  for (int i = 0; i < 100000; ++i) deep = json{{"nodes", json::array({std::move(deep)})}};
  EXPECT_EQ(focused_app_in_tree(deep), "deep");
}

TEST(SwayTree, FramesMessagesAsI3IpcDoes) {
  const std::string message = sway_message(kSwayGetTree);
  ASSERT_EQ(message.size(), kSwayHeaderBytes);
  EXPECT_TRUE(message.starts_with("i3-ipc"));
  const auto header = read_sway_header(message);
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->length, 0u);
  EXPECT_EQ(header->type, kSwayGetTree);
  EXPECT_EQ(read_sway_header(sway_message(4, "{}"))->length, 2u);
  EXPECT_EQ(read_sway_header("i3-ipc"), std::nullopt);
  EXPECT_EQ(read_sway_header("i3-ipx" + message.substr(6)), std::nullopt);
  // The length as claimed, whatever it is: the exchange holds it to the cap.
  std::string huge = message;
  const std::uint32_t longest = UINT32_MAX;
  std::memcpy(huge.data() + 6, &longest, sizeof longest);
  EXPECT_EQ(read_sway_header(huge)->length, longest);
}

TEST(FocusUnknownLine, EveryReasonIsOneLineNamingTheCompositor) {
  using Why = FocusUnknown::Why;
  std::set<std::string> lines;
  for (const auto compositor : {Compositor::Hyprland, Compositor::Sway}) {
    const std::string name = compositor == Compositor::Sway ? "sway" : "Hyprland";
    for (const auto why : {Why::Unreachable, Why::ForeignPeer, Why::TimedOut, Why::TooLong}) {
      const auto line = describe({why, compositor});
      EXPECT_TRUE(line.starts_with("--ignore-app: ")) << line;
      EXPECT_TRUE(line.ends_with("; this copy is recorded as usual")) << line;
      EXPECT_NE(line.find(name), std::string::npos) << line;
      EXPECT_EQ(line.find('\n'), std::string::npos) << line;
      lines.insert(line);
    }
  }
  EXPECT_EQ(lines.size(), 8u);  // none said the same way as another
  EXPECT_EQ(describe({Why::ForeignPeer, Compositor::Sway}),
            "--ignore-app: refused sway's socket (SWAYSOCK): another user's program serves it; "
            "this copy is recorded as usual");
}

TEST(AppScreen, MatchesTheWholeApplicationId) {
  const auto screen = AppScreen::make({"org\\.keepassxc\\..*", "(?i)bitwarden"});
  ASSERT_TRUE(screen.has_value()) << screen.error();
  EXPECT_EQ(screen->skip_reason("org.keepassxc.KeePassXC"),
            "skipped a copy from org.keepassxc.KeePassXC (--ignore-app 'org\\.keepassxc\\..*')");
  EXPECT_EQ(screen->skip_reason("Bitwarden"),
            "skipped a copy from Bitwarden (--ignore-app '(?i)bitwarden')");
  for (const char* app : {"xorg.keepassxc.KeePassXC", "bitwarden-cli-wrapper", "foot", ""}) {
    EXPECT_EQ(screen->skip_reason(app), std::nullopt) << app;
  }
  // The line the manual and the README give for the common password managers.
  const auto managers = AppScreen::make(
      {"org[.]keepassxc[.]KeePassXC|keepassxc|(?i:keepass2)|org[.]gnome[.]World[.]Secrets|"
       "Bitwarden|com[.]bitwarden[.]desktop|1Password"});
  ASSERT_TRUE(managers.has_value()) << managers.error();
  for (const char* app :
       {"org.keepassxc.KeePassXC", "keepassxc", "KeePass2", "Keepass2", "org.gnome.World.Secrets",
        "Bitwarden", "com.bitwarden.desktop", "1Password"}) {
    EXPECT_TRUE(managers->skip_reason(app).has_value()) << app;
  }
  for (const char* app : {"firefox", "org.keepassxc.KeePassXC.Browser", "bitwarden-cli", "foot"}) {
    EXPECT_EQ(managers->skip_reason(app), std::nullopt) << app;
  }
  const auto bad = AppScreen::make({"[KeePass"});
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("--ignore-app '[KeePass' is not a regular expression: "))
      << bad.error();
}

// Answers one GET_TREE with `reply`, as sway does, on a socket that SWAYSOCK names: at once,
// or a byte at a time `gap` apart until the client hangs up.
class FakeSway {
 public:
  FakeSway(const std::string& path, std::string reply, std::chrono::milliseconds gap = 0ms)
      : path_(path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener_ ||
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 1) != 0) {
      throw std::runtime_error("cannot listen at " + path);
    }
    server_ = std::thread([this, reply = std::move(reply), gap] {
      const UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) return;
      std::string header(kSwayHeaderBytes, '\0');
      if (::recv(connection.get(), header.data(), header.size(), MSG_WAITALL) !=
          static_cast<ssize_t>(header.size())) {
        return;
      }
      request_ = header;
      if (gap == 0ms) {
        (void)::send(connection.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
        return;
      }
      for (const char byte : reply) {
        if (::send(connection.get(), &byte, 1, MSG_NOSIGNAL) != 1) return;
        std::this_thread::sleep_for(gap);
      }
    });
  }
  ~FakeSway() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    if (server_.joinable()) server_.join();
  }
  std::string request() {
    if (server_.joinable()) server_.join();
    return request_;
  }

 private:
  std::string path_;
  UniqueFd listener_;
  std::thread server_;
  std::string request_;
};

class IgnoreAppTest : public testing_record::RecorderTest {
 protected:
  testing_support::ProcessResult record(const std::string& input,
                                        std::vector<std::string> args) const {
    args.insert(args.begin(), TESKPICK_RECORD_BINARY);
    testing_support::SpawnOptions options;
    options.input = input;
    options.environment["CLIPBOARD_STATE"] = "data";
    return testing_support::run(args, options);
  }
  std::size_t stored() const { return fs::exists(history_db()) ? rows().size() : 0; }
};

TEST_F(IgnoreAppTest, SwaysFocusedWindowKeepsItsCopiesOut) {
  env_.unset("HYPRLAND_INSTANCE_SIGNATURE");
  const std::string socket = temp_ / "sway.sock";
  env_.set("SWAYSOCK", socket);
  const std::vector<std::string> options = {"--ignore-app", "org\\.keepassxc\\..*"};
  {
    const std::string tree = tree_with({window("org.keepassxc.KeePassXC", true)}).dump();
    FakeSway sway(socket, sway_message(kSwayGetTree, tree));
    const auto skipped = record("hunter2", options);
    EXPECT_EQ(skipped.exit_code, 0) << skipped.err;
    EXPECT_EQ(skipped.err,
              "teskpick-record: skipped a copy from org.keepassxc.KeePassXC (--ignore-app "
              "'org\\.keepassxc\\..*')\n");
    EXPECT_EQ(sway.request(), sway_message(kSwayGetTree));
    EXPECT_EQ(stored(), 0u);
    EXPECT_FALSE(fs::exists(images()));
  }
  fs::remove(socket);
  {
    FakeSway sway(socket, sway_message(kSwayGetTree, tree_with({window("foot", true)}).dump()));
    const auto kept = record("from a terminal", options);
    EXPECT_EQ(kept.exit_code, 0) << kept.err;
    EXPECT_EQ(kept.err, "");
    EXPECT_EQ(stored(), 1u);
  }
  fs::remove(socket);
  {
    // A peer that answers in another form is no answer: the copy is kept, with a word.
    FakeSway sway(socket, "i3-ipc garbage");
    const auto kept = record("while sway mumbled", options);
    EXPECT_EQ(kept.exit_code, 0);
    EXPECT_EQ(kept.err,
              "teskpick-record: --ignore-app: the compositor did not say which application has "
              "the focus; this copy is recorded as usual\n");
    EXPECT_EQ(stored(), 2u);
  }
}

TEST_F(IgnoreAppTest, HyprlandsActiveWindowKeepsItsCopiesOut) {
  env_.unset("SWAYSOCK");
  FakeHyprland hyprland;
  // The recorder's runtime directory is the fake's now; its pause and notes live there.
  hyprland.answer({R"({"address":"0x1","class":"Bitwarden","fullscreen":2})",
                   R"({"address":"0x2","class":"firefox"})", "{}"});
  const std::vector<std::string> options = {"--ignore-app", "Bitwarden|1Password"};
  const auto skipped = record("password", options);
  EXPECT_EQ(
      skipped.err,
      "teskpick-record: skipped a copy from Bitwarden (--ignore-app 'Bitwarden|1Password')\n");
  EXPECT_EQ(record("a link", options).err, "");
  EXPECT_EQ(record("nothing focused", options).err, "");
  const auto exchanges = hyprland.exchanges();
  ASSERT_EQ(exchanges.size(), 3u);
  for (const auto& exchange : exchanges) EXPECT_EQ(exchange.request, "j/activewindow");
  EXPECT_EQ(stored(), 2u);
}

// Without a compositor to ask, every copy is recorded, and the session hears why once.
TEST_F(IgnoreAppTest, ElsewhereCopiesAreRecordedWithOneWordASession) {
  env_.unset("SWAYSOCK").unset("HYPRLAND_INSTANCE_SIGNATURE");
  const std::vector<std::string> options = {"--ignore-app", ".*"};
  EXPECT_EQ(record("first", options).err,
            "teskpick-record: --ignore-app works under Hyprland and sway only: copies are "
            "recorded as usual on this desktop\n");
  EXPECT_EQ(record("second", options).err, "");
  EXPECT_EQ(stored(), 2u);
  // Without the option nothing is asked, and nothing said.
  env_.set("SWAYSOCK", temp_ / "nobody-listens.sock");
  EXPECT_EQ(record("third", {}).err, "");
  EXPECT_EQ(stored(), 3u);
}

// A whole exchange takes at most 2 seconds, the manual's promise: a compositor that answers
// a byte a second for a minute is given up at that deadline, and the copy is recorded.
// (The recorder's run is ended at 20 seconds, long before the minute, should it hang.)
TEST_F(IgnoreAppTest, ACompositorThatTricklesIsGivenUpAtTheDeadline) {
  const std::vector<std::string> options = {"--ignore-app", "org\\.keepassxc\\..*"};
  const std::string tree = tree_with({window("org.keepassxc.KeePassXC", true)}).dump();
  ASSERT_GE(tree.size(), 60u);
  {
    env_.unset("HYPRLAND_INSTANCE_SIGNATURE");
    const std::string socket = temp_ / "sway.sock";
    env_.set("SWAYSOCK", socket);
    FakeSway sway(socket, sway_message(kSwayGetTree, tree), 1s);
    const auto kept = record("under sway", options);
    EXPECT_EQ(kept.exit_code, 0) << kept.err;
    EXPECT_EQ(kept.err,
              "teskpick-record: --ignore-app: sway did not answer within 2 seconds; this copy is "
              "recorded as usual\n");
    EXPECT_EQ(stored(), 1u);
  }
  {
    env_.unset("SWAYSOCK");
    FakeHyprland hyprland;
    hyprland.trickle(R"({"address": "0x1", "class": "org.keepassxc.KeePassXC", "title": "a"})", 1s);
    const auto kept = record("under Hyprland", options);
    hyprland.release();
    EXPECT_EQ(kept.exit_code, 0) << kept.err;
    EXPECT_EQ(kept.err,
              "teskpick-record: --ignore-app: Hyprland did not answer within 2 seconds; this copy "
              "is recorded as usual\n");
    EXPECT_EQ(stored(), 2u);
  }
}

// An answer past 4 MiB is refused at the cap, without reading the rest: sway's by the
// length its header claims, Hyprland's once the cap is read. Both name the application
// kept out, had they been read whole.
TEST_F(IgnoreAppTest, AnAnswerPastTheCapIsRefused) {
  const std::vector<std::string> options = {"--ignore-app", "Bitwarden"};
  json padded = tree_with({window("Bitwarden", true)});
  padded["padding"] = "";
  const auto pad_to = [](json value, std::size_t size) {
    value["padding"] = std::string(size - value.dump().size(), ' ');
    return value.dump();
  };
  {
    env_.unset("HYPRLAND_INSTANCE_SIGNATURE");
    const std::string socket = temp_ / "sway.sock";
    env_.set("SWAYSOCK", socket);
    FakeSway sway(socket, sway_message(kSwayGetTree, pad_to(padded, kMaxCompositorAnswer + 1)));
    const auto kept = record("under sway", options);
    EXPECT_EQ(kept.exit_code, 0) << kept.err;
    EXPECT_EQ(kept.err,
              "teskpick-record: --ignore-app: sway's answer is longer than 4 MiB, and was not "
              "read; this copy is recorded as usual\n");
    EXPECT_EQ(stored(), 1u);
  }
  {
    env_.unset("SWAYSOCK");
    FakeHyprland hyprland;
    const std::string reply =
        pad_to(json{{"address", "0x1"}, {"class", "Bitwarden"}, {"padding", ""}},
               4 * kMaxCompositorAnswer);
    hyprland.answer_until_hung_up(reply);
    const auto kept = record("under Hyprland", options);
    EXPECT_EQ(kept.exit_code, 0) << kept.err;
    EXPECT_EQ(kept.err,
              "teskpick-record: --ignore-app: Hyprland's answer is longer than 4 MiB, and was not "
              "read; this copy is recorded as usual\n");
    EXPECT_LT(hyprland.bytes_sent(), reply.size());
    EXPECT_EQ(stored(), 2u);
  }
  // At the cap itself, an answer is read.
  {
    env_.unset("SWAYSOCK");
    FakeHyprland hyprland;
    hyprland.answer({pad_to(json{{"address", "0x1"}, {"class", "Bitwarden"}, {"padding", ""}},
                            kMaxCompositorAnswer)});
    EXPECT_EQ(record("skipped", options).err,
              "teskpick-record: skipped a copy from Bitwarden (--ignore-app 'Bitwarden')\n");
    EXPECT_EQ(stored(), 2u);
  }
}

// A signature left behind by an earlier Hyprland session, under sway: Hyprland's socket is
// gone, or nothing accepts on it, and sway is asked instead.
TEST_F(IgnoreAppTest, AStaleHyprlandSignatureFallsBackToSway) {
  const std::vector<std::string> options = {"--ignore-app", "org\\.keepassxc\\..*"};
  const std::string skipped =
      "teskpick-record: skipped a copy from org.keepassxc.KeePassXC (--ignore-app "
      "'org\\.keepassxc\\..*')\n";
  const std::string socket = temp_ / "sway.sock";
  env_.set("SWAYSOCK", socket);
  const auto reply =
      sway_message(kSwayGetTree, tree_with({window("org.keepassxc.KeePassXC", true)}).dump());
  {
    env_.set("HYPRLAND_INSTANCE_SIGNATURE", "gone");
    FakeSway sway(socket, reply);
    EXPECT_EQ(record("password", options).err, skipped);
  }
  fs::remove(socket);
  {
    // Bound once, by a Hyprland that has since ended: connecting is refused.
    const fs::path folder = fs::path(runtime_dir()) / "hypr" / "ended";
    fs::create_directories(folder);
    const std::string hyprland_socket = folder / ".socket.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    hyprland_socket.copy(address.sun_path, sizeof address.sun_path - 1);
    const UniqueFd bound(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::bind(bound.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    env_.set("HYPRLAND_INSTANCE_SIGNATURE", "ended");
    FakeSway sway(socket, reply);
    EXPECT_EQ(record("password", options).err, skipped);
  }
  EXPECT_EQ(stored(), 0u);
  // Without sway either, the copy is recorded, and the line names what was tried.
  env_.unset("SWAYSOCK");
  EXPECT_EQ(record("kept", options).err,
            "teskpick-record: --ignore-app: nothing answers at Hyprland's socket "
            "(HYPRLAND_INSTANCE_SIGNATURE); this copy is recorded as usual\n");
  EXPECT_EQ(stored(), 1u);
}

}  // namespace
}  // namespace teskpick
