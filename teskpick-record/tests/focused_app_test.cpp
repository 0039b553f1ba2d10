// --ignore-app: the focused application as Hyprland and sway name it, and the copies kept
// out by it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_screen.hpp"
#include "fake_hyprland.hpp"
#include "process.hpp"
#include "recorder_fixture.hpp"
#include "sway_tree.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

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
  std::string huge = message;
  const std::uint32_t too_long = kMaxSwayPayload + 1;
  std::memcpy(huge.data() + 6, &too_long, sizeof too_long);
  EXPECT_EQ(read_sway_header(huge), std::nullopt);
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

// Answers one GET_TREE with `tree`, as sway does, on a socket that SWAYSOCK names.
class FakeSway {
 public:
  FakeSway(const std::string& path, std::string reply) : path_(path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, path.size());
    listener_ = UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener_ ||
        ::bind(listener_.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.get(), 1) != 0) {
      throw std::runtime_error("cannot listen at " + path);
    }
    server_ = std::thread([this, reply = std::move(reply)] {
      const UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection) return;
      std::string header(kSwayHeaderBytes, '\0');
      if (::recv(connection.get(), header.data(), header.size(), MSG_WAITALL) !=
          static_cast<ssize_t>(header.size())) {
        return;
      }
      request_ = header;
      (void)::send(connection.get(), reply.data(), reply.size(), MSG_NOSIGNAL);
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

}  // namespace
}  // namespace teskpick
