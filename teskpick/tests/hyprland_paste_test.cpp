// Pasting under Hyprland: the target read at open, the dialect the status reply names, the
// dispatch in both dialects, and what counts as sent; then the exchange itself against a
// fake request socket.
#include "hyprland_paste.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fake_hyprland.hpp"
#include "hyprland_reply.hpp"

namespace teskpick {
namespace {

// The texts sent, in the order the fake lists its exchanges. Comparing the whole vector makes an
// extra, missing or swapped request fail.
std::vector<std::string> requests(FakeHyprland& hyprland) {
  std::vector<std::string> sent;
  for (const auto& exchange : hyprland.exchanges()) sent.push_back(exchange.request);
  return sent;
}

// The address must be 0x with at least one hexadecimal digit after it and nothing else. It is kept
// letter for letter, so 0xAbC1 stays in mixed case. The class is optional: when it is missing or
// not a string it reads as empty and the target still stands.
TEST(HyprlandPasteTarget, TheActiveWindowsAddressAndClass) {
  const struct {
    std::string reply;
    std::optional<HyprlandTarget> want;
  } cases[] = {
      {R"({"address": "0x55d2f8e0a4b0", "class": "foot", "at": [0, 0], "size": [9, 9]})",
       HyprlandTarget{"0x55d2f8e0a4b0", "foot"}},
      // A fullscreen window is pasted into, though the panel is not placed by it.
      {R"({"address": "0xAbC1", "class": "kitty", "fullscreen": 2})",
       HyprlandTarget{"0xAbC1", "kitty"}},
      {R"({"address": "0x1"})", HyprlandTarget{"0x1", ""}},
      {R"({"address": "0x1", "class": 7})", HyprlandTarget{"0x1", ""}},
      {"{}", std::nullopt},  // nothing has the focus
      {R"({"class": "foot"})", std::nullopt},
      {R"({"address": ""})", std::nullopt},
      {R"({"address": "0x"})", std::nullopt},
      {R"({"address": "55d2f8e0a4b0"})", std::nullopt},
      // Nothing that could end the dispatcher's arguments or its Lua string.
      {R"({"address": "0x1,foot"})", std::nullopt},
      {R"x({"address": "0x1\"})"})x", std::nullopt},
      {R"({"address": "0x1 "})", std::nullopt},
      {R"({"address": 4660})", std::nullopt},
      {R"(["0x1", "foot"])", std::nullopt},
  };
  for (const auto& c : cases) {
    // Every row is valid JSON, so a nullopt in the table comes from the target's own rules and not
    // from the parser.
    const auto value = parse_reply(c.reply);
    // Guards the dereference below. It is fatal, so the rows after a failing one are not checked.
    ASSERT_TRUE(value.has_value()) << c.reply;
    EXPECT_EQ(paste_target_from_json(*value), c.want) << c.reply;
  }
}

// Lua needs a JSON object whose configProvider is the string "lua" in that exact case, wherever
// the member stands. The other rows, no answer included, fall back to the classic dialect, so an
// unreadable status does not stop a paste by itself.
TEST(HyprlandDialect, LuaOnlyWhenTheStatusNamesIt) {
  const struct {
    std::optional<std::string> reply;
    HyprlandDialect want;
  } cases[] = {
      {R"({"configProvider": "lua", "backend": "drm"})", HyprlandDialect::Lua},
      {R"({"backend": "drm", "configProvider": "lua"})", HyprlandDialect::Lua},
      {R"({"configProvider": "hyprlang", "backend": "drm"})", HyprlandDialect::Classic},
      {"unknown request", HyprlandDialect::Classic},  // before the Lua configuration
      {"configProvider: lua\nbackend: drm\n", HyprlandDialect::Classic},  // not JSON
      {R"({"configProvider": "Lua"})", HyprlandDialect::Classic},
      {R"({"configProvider": ["lua"]})", HyprlandDialect::Classic},
      {R"(["lua"])", HyprlandDialect::Classic},
      {"", HyprlandDialect::Classic},
      {std::nullopt, HyprlandDialect::Classic},  // no answer
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dialect_from_status(c.reply), c.want) << testing::PrintToString(c.reply);
  }
}

// The caller passes the bare address and the request adds the "address:" prefix. In the classic
// form commas part the arguments and a space joins two modifiers, so "CTRL SHIFT,V,address:0x5a"
// is still three arguments. In the Lua form the address stands inside a quoted string. Both forms
// rely on an address without commas or quotes, which the target table above insists on.
TEST(HyprlandDispatch, SendShortcutInBothDialects) {
  const struct {
    HyprlandDialect dialect;
    PasteKeys keys;
    std::string want;
  } cases[] = {
      {HyprlandDialect::Classic, PasteKeys::CtrlV, "dispatch sendshortcut CTRL,V,address:0x5a"},
      {HyprlandDialect::Classic, PasteKeys::CtrlShiftV,
       "dispatch sendshortcut CTRL SHIFT,V,address:0x5a"},
      {HyprlandDialect::Lua, PasteKeys::CtrlV,
       R"(dispatch hl.dsp.send_shortcut({mods="CTRL", key="V", window="address:0x5a"}))"},
      {HyprlandDialect::Lua, PasteKeys::CtrlShiftV,
       R"(dispatch hl.dsp.send_shortcut({mods="CTRL SHIFT", key="V", window="address:0x5a"}))"},
  };
  for (const auto& c : cases) EXPECT_EQ(send_shortcut_request(c.dialect, c.keys, "0x5a"), c.want);
}

TEST(HyprlandDispatch, OnlyOkIsSent) {
  EXPECT_TRUE(dispatch_outcome("ok").has_value());
  // One line end after the word is tolerated.
  EXPECT_TRUE(dispatch_outcome("ok\n").has_value());
  for (const std::string reply :
       {"Invalid dispatcher", "error: window not found", "", "OK", " ok", "ok ok", "okay"}) {
    const auto outcome = dispatch_outcome(reply);
    ASSERT_FALSE(outcome.has_value()) << reply;
    // The reply is kept as it came. An empty answer is still an answer: its error holds an empty
    // string and not nullopt, which stands for no answer at all.
    EXPECT_EQ(outcome.error().reply, reply);
  }
  const auto silent = dispatch_outcome(std::unexpected(SocketFailure::TimedOut));
  ASSERT_FALSE(silent.has_value());
  // There is no text to keep here, so the error carries the socket's failure instead.
  EXPECT_EQ(silent.error(), (HyprlandPasteError{std::nullopt, SocketFailure::TimedOut}));
}

// Without a reply the socket failure picks the sentence; with one, the reply itself is quoted.
TEST(HyprlandDispatch, WhyNothingWasPastedInOneLine) {
  EXPECT_EQ(describe({std::nullopt}), "Hyprland did not answer the paste shortcut");
  EXPECT_EQ(describe({std::nullopt, SocketFailure::Broken}),
            "Hyprland did not answer the paste shortcut");
  EXPECT_EQ(describe({std::nullopt, SocketFailure::TimedOut}),
            "Hyprland did not answer the paste shortcut within 2 seconds");
  EXPECT_EQ(describe({std::nullopt, SocketFailure::TooLong}),
            "Hyprland's answer to the paste shortcut was longer than 4 MiB");
  EXPECT_EQ(describe({std::nullopt, SocketFailure::ForeignPeer}),
            "refused Hyprland's socket (HYPRLAND_INSTANCE_SIGNATURE): another user's program "
            "serves it");
  // The line end is dropped before the reply is quoted.
  EXPECT_EQ(describe({"Invalid dispatcher\n"}),
            "Hyprland did not send the paste shortcut: \"Invalid dispatcher\"");
  // A line end or tab inside the reply becomes a space, which keeps the message on one line.
  EXPECT_EQ(describe({"error:\nwindow\tgone"}),
            "Hyprland did not send the paste shortcut: \"error: window gone\"");
  // Of 500 characters the first 120 are quoted, and the dots show that the rest was cut.
  const std::string long_reply(500, 'e');
  EXPECT_EQ(describe({long_reply}),
            "Hyprland did not send the paste shortcut: \"" + std::string(120, 'e') + "...\"");
}

TEST(HyprlandSendShortcut, ClassicDialectWhenStatusIsUnknown) {
  FakeHyprland hyprland;
  // Answers are used up in order: the first goes to the status request, the second to the
  // dispatch.
  hyprland.answer({"unknown request", "ok"});
  EXPECT_TRUE(hyprland_send_shortcut("0x1f", PasteKeys::CtrlV).has_value());
  EXPECT_EQ(requests(hyprland),
            (std::vector<std::string>{"j/status", "dispatch sendshortcut CTRL,V,address:0x1f"}));
}

TEST(HyprlandSendShortcut, LuaDialectWhenStatusNamesIt) {
  FakeHyprland hyprland;
  // The same two steps as above; only the status text differs, and it alone changes the form of
  // the dispatch.
  hyprland.answer({R"({"configProvider": "lua", "backend": "headless"})", "ok"});
  EXPECT_TRUE(hyprland_send_shortcut("0x1f", PasteKeys::CtrlShiftV).has_value());
  EXPECT_EQ(
      requests(hyprland),
      (std::vector<std::string>{
          "j/status",
          R"(dispatch hl.dsp.send_shortcut({mods="CTRL SHIFT", key="V", window="address:0x1f"}))"}));
}

TEST(HyprlandSendShortcut, AnErrorReplyIsAFailure) {
  FakeHyprland hyprland;
  // The status is fine here, so the failure can only come from the reply to the dispatch.
  hyprland.answer({R"({"configProvider": "hyprlang"})", "Invalid dispatcher"});
  const auto sent = hyprland_send_shortcut("0x1f", PasteKeys::CtrlV);
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error().reply, "Invalid dispatcher");
}

TEST(HyprlandSendShortcut, SilenceIsAFailure) {
  FakeHyprland hyprland;
  // Only the status is answered, so the wait falls on the dispatch and lasts until the deadline.
  hyprland.answer_then_stay_silent({"unknown request"});
  const auto sent = hyprland_send_shortcut("0x1f", PasteKeys::CtrlV);
  hyprland.release();
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), (HyprlandPasteError{std::nullopt, SocketFailure::TimedOut}));
  // The dispatch had gone out before the time-out. TimedOut therefore does not prove that the
  // window got nothing, and sending again could paste twice.
  EXPECT_EQ(requests(hyprland).back(), "dispatch sendshortcut CTRL,V,address:0x1f");
}

// The status and the dispatch share one deadline: a status that trickles in uses it up,
// and no dispatch is sent after it.
TEST(HyprlandSendShortcut, OneDeadlineForBothExchanges) {
  FakeHyprland hyprland;
  // 67 bytes at one a second need more than a minute, against a deadline of 2 seconds.
  hyprland.trickle(R"({"configProvider": "hyprlang", "backend": "drm", "version": "slow"})",
                   std::chrono::seconds(1));
  const auto sent = hyprland_send_shortcut("0x1f", PasteKeys::CtrlV);
  hyprland.release();
  ASSERT_FALSE(sent.has_value());
  EXPECT_EQ(sent.error(), (HyprlandPasteError{std::nullopt, SocketFailure::TimedOut}));
  // An unreadable status would normally mean the classic dialect, but here no time is left to send
  // anything in it.
  EXPECT_EQ(requests(hyprland), std::vector<std::string>{"j/status"});
  EXPECT_FALSE(hyprland.has_pending_connection());
}

TEST(HyprlandSendShortcut, OutsideHyprlandNothingIsSent) {
  testing_support::ScopedEnv env;
  env.unset("HYPRLAND_INSTANCE_SIGNATURE");
  const auto sent = hyprland_send_shortcut("0x1f", PasteKeys::CtrlV);
  ASSERT_FALSE(sent.has_value());
  // No reply can exist without a socket. Which socket failure is reported is left open here.
  EXPECT_EQ(sent.error().reply, std::nullopt);
}

}  // namespace
}  // namespace teskpick
