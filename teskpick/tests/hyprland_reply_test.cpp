/*
 * Checks how the text of a Hyprland reply becomes an active window or a focused monitor, with no
 * socket involved. The text goes through parse_reply, and the JSON value then goes to a reader, so
 * bad JSON and a value of the wrong shape both end as nullopt. Two sample replies serve as the
 * base: with() changes one piece of them for a row, while kitty(), dell() and laptop() build the
 * values expected from them. Windows are read at two levels, first the plain fields and then the
 * stricter choice of a window to place by.
 */
#include "hyprland_reply.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace teskpick {
namespace {

// What Hyprland answers to j/activewindow, members and layout as it prints them.
constexpr std::string_view kKitty = R"({
    "address": "0x5a1f3c2e8d40",
    "mapped": true,
    "hidden": false,
    "at": [100, 100],
    "size": [800, 300],
    "workspace": {
        "id": 1,
        "name": "1"
    },
    "floating": false,
    "pseudo": false,
    "monitor": 0,
    "class": "kitty",
    "title": "~/src/teskpick",
    "initialClass": "kitty",
    "initialTitle": "kitty",
    "pid": 41877,
    "xwayland": false,
    "pinned": false,
    "fullscreen": 0,
    "fullscreenClient": 0,
    "grouped": ["0x5a1f3c2e8d40", "0x5a1f3c31a9b0"],
    "tags": ["term*"],
    "swallowing": "0x0",
    "focusHistoryID": 0,
    "inhibitingIdle": false,
    "xdgTag": "",
    "xdgDescription": "",
    "contentType": "none"
}
)";

// Two entries of a j/monitors answer; the laptop panel has the focus.
constexpr std::string_view kMonitors = R"([{
    "id": 0,
    "name": "DP-1",
    "description": "Dell Inc. DELL U2720Q 8LXMZ13",
    "make": "Dell Inc.",
    "model": "DELL U2720Q",
    "serial": "8LXMZ13",
    "width": 2560,
    "height": 1440,
    "physicalWidth": 600,
    "physicalHeight": 340,
    "refreshRate": 59.95100,
    "x": 0,
    "y": 0,
    "activeWorkspace": {
        "id": 2,
        "name": "2"
    },
    "specialWorkspace": {
        "id": 0,
        "name": ""
    },
    "reserved": [0, 30, 0, 0],
    "scale": 1.00,
    "transform": 0,
    "focused": false,
    "dpmsStatus": true,
    "vrr": false,
    "solitary": "0",
    "activelyTearing": false,
    "directScanoutTo": "0",
    "disabled": false,
    "currentFormat": "XRGB8888",
    "mirrorOf": "none",
    "availableModes": ["2560x1440@59.95Hz", "1920x1080@60.00Hz"]
},{
    "id": 1,
    "name": "eDP-1",
    "description": "BOE 0x0BCA",
    "make": "BOE",
    "model": "0x0BCA",
    "serial": "",
    "width": 1920,
    "height": 1200,
    "physicalWidth": 300,
    "physicalHeight": 190,
    "refreshRate": 60.00100,
    "x": 2560,
    "y": -120,
    "activeWorkspace": {
        "id": 5,
        "name": "5"
    },
    "specialWorkspace": {
        "id": -98,
        "name": "special:scratch"
    },
    "reserved": [0, 0, 0, 0],
    "scale": 1.25,
    "transform": 0,
    "focused": true,
    "dpmsStatus": true,
    "vrr": false,
    "solitary": "0",
    "activelyTearing": false,
    "directScanoutTo": "0",
    "disabled": false,
    "currentFormat": "XRGB8888",
    "mirrorOf": "none",
    "availableModes": ["1920x1200@60.00Hz"]
}]
)";

// `reply` with the first `from` replaced by `to`; the table rows name only what differs.
std::string with(std::string_view reply, std::string_view from, std::string_view to) {
  std::string text(reply);
  // Only the first match is replaced. The search text keeps its opening quote so that it cannot
  // hit the tail of a longer name: "class" with both quotes does not match inside "initialClass".
  const auto at = text.find(from);
  // Without this failure a mistyped search text would go unnoticed wherever the row expects the
  // sample's own values. The row that changes "pid" expects plain kitty(), and would pass on an
  // unchanged reply. The failure is not fatal because the fatal kind needs a function that returns
  // void.
  if (at == std::string::npos) ADD_FAILURE() << "no " << from << " in the reply";
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The values in kKitty. Rows that alter an unread member, or spell "fullscreen" another way,
// compare against this too, so it must change together with the sample.
ActiveWindow kitty(bool fullscreen = false) {
  return {.class_name = "kitty", .fullscreen = fullscreen, .at = {100, 100}, .size = {800, 300}};
}

// The first entry of kMonitors, which is not focused there. Passing true fits the row that gives
// both monitors the focus.
Monitor dell(bool focused = false) {
  return {.name = "DP-1", .x = 0, .y = 0, .width = 2560, .height = 1440, .focused = focused};
}

Monitor laptop() {
  // Position and size are the reply's raw numbers. The entry's scale of 1.25 is not applied: the
  // width stays 1920, where dividing would give 1536.
  return {.name = "eDP-1", .x = 2560, .y = -120, .width = 1920, .height = 1200, .focused = true};
}

// A nullopt from here does not tell whether the parser or the reader refused. A row meant to test
// the reader must therefore stay valid JSON, or it passes for the wrong reason.
std::optional<ActiveWindow> read_window_reply(std::string_view reply) {
  return parse_reply(reply).and_then(read_active_window);
}

// Runs the same two steps for monitors, with the same caution about rows that expect nullopt.
std::optional<Monitor> focused_monitor_reply(std::string_view reply) {
  return parse_reply(reply).and_then(focused_monitor_from_json);
}

// The whole text must be one JSON value, with only space, tab, carriage return or line feed around
// it. Being well formed is not enough: 1e400 follows the grammar, but is beyond the range of a
// double, about 1.8e308, and is refused.
TEST(ParseReply, OneValueAndOnlyWhitespaceAfterIt) {
  const struct {
    // A view can carry a zero byte inside the text. Those rows give their length, as in 3 for two
    // braces and the zero; built from the bare literal, the view would end at the zero and "{}"
    // would parse. The views do not dangle, since the rows are all literals.
    std::string_view reply;
    bool parses;
  } cases[] = {
      {"{}", true},
      {" \t\r\n[1, 2]\n\n", true},
      {"\"text\" \t\r\n", true},
      {"{} x", false},
      {"{}{}", false},
      {"[1] [2]", false},
      {"{}\f", false},  // form feed is no JSON whitespace
      {"\xEF\xBB\xBF{}", false},
      {"", false},
      {"   ", false},
      {"unknown request", false},
      {"ok", false},
      {"{\"a\": 1,}", false},
      {"{} // trailing comment", false},
      {"[\"\xff\"]", false},  // not UTF-8
      {"[1e400]", false},
      {std::string_view("{}\0", 3), false},
      {std::string_view("{}\0{}", 5), false},
      {std::string_view("[\"a\0\"]", 6), false},
  };
  for (const auto& c : cases) {
    // Only success is compared, not the value. PrintToString keeps control bytes and zeros visible
    // in the message.
    EXPECT_EQ(parse_reply(c.reply).has_value(), c.parses) << testing::PrintToString(c.reply);
  }
}

// Any integer but zero means fullscreen, negative ones included. How a number is written decides
// its type: -0 is an integer and reads as not fullscreen, while 0.0 and 0e0 are refused although
// they equal zero. In the same way 1e2 is no coordinate, though it equals 100. A missing
// "fullscreen" or "class" has a default, but a present one of the wrong type, null included,
// spoils the whole window.
TEST(ReadActiveWindow, FieldsFromRealReplies) {
  const struct {
    // An owning string, because with() returns a temporary that a view would outlive.
    std::string reply;
    // By position the order is class, fullscreen, at, size. All four must be there and nothing
    // more, so the defaults for missing names do not apply to that form.
    std::optional<ActiveWindow> want;
  } cases[] = {
      {std::string(kKitty), kitty()},
      // "fullscreen": a boolean (older Hyprland) or a mode number of any signed 64-bit size.
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": false)"), kitty()},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": true)"), kitty(true)},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": 2)"), kitty(true)},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": -1)"), kitty(true)},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": -0)"), kitty()},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": 9223372036854775807)"), kitty(true)},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": -9223372036854775808)"), kitty(true)},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": 9223372036854775808)"), std::nullopt},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": 18446744073709551616)"), std::nullopt},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": 0.0)"), std::nullopt},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": 0e0)"), std::nullopt},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": "0")"), std::nullopt},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": null)"), std::nullopt},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": [0])"), std::nullopt},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": {})"), std::nullopt},
      {with(kKitty, R"("fullscreen": 0,)", ""), kitty()},
      // "class": a string, empty when missing.
      {with(kKitty, R"("class": "kitty",)", ""),
       ActiveWindow{.class_name = "", .fullscreen = false, .at = {100, 100}, .size = {800, 300}}},
      {with(kKitty, R"("class": "kitty")", R"("class": null)"), std::nullopt},
      {with(kKitty, R"("class": "kitty")", R"("class": 7)"), std::nullopt},
      // "at" and "size": exactly two 32-bit integers each, and required.
      {with(kKitty, R"("at": [100, 100])", R"("at": [-2147483648, 2147483647])"),
       ActiveWindow{.class_name = "kitty",
                    .fullscreen = false,
                    .at = {-2147483648, 2147483647},
                    .size = {800, 300}}},
      {with(kKitty, R"("at": [100, 100])", R"("at": [100, 100, 0])"), std::nullopt},
      {with(kKitty, R"("at": [100, 100])", R"("at": [100])"), std::nullopt},
      {with(kKitty, R"("at": [100, 100])", R"("at": {"x": 100, "y": 100})"), std::nullopt},
      {with(kKitty, R"("at": [100, 100])", R"("at": [100, 2147483648])"), std::nullopt},
      {with(kKitty, R"("at": [100, 100])", R"("at": [-2147483649, 100])"), std::nullopt},
      {with(kKitty, R"("at": [100, 100])", R"("at": [100.5, 100])"), std::nullopt},
      {with(kKitty, R"("at": [100, 100])", R"("at": [1e2, 100])"), std::nullopt},
      {with(kKitty, R"("size": [800, 300])", R"("size": [800.0, 300])"), std::nullopt},
      {with(kKitty, R"("size": [800, 300])", R"("size": ["800", 300])"), std::nullopt},
      {with(kKitty, R"("at": [100, 100],)", ""), std::nullopt},
      {with(kKitty, R"("size": [800, 300],)", ""), std::nullopt},
      {"{}", std::nullopt},
      // The later of two equal names counts; unread members may hold anything.
      {with(kKitty, R"("class": "kitty",)", R"("class": 7, "class": "foot",)"),
       ActiveWindow{
           .class_name = "foot", .fullscreen = false, .at = {100, 100}, .size = {800, 300}}},
      {with(kKitty, R"("pid": 41877)", R"("pid": 1.5e300)"), kitty()},
      {with(kKitty, R"("monitor": 0)", R"("monitor": null)"), kitty()},
      // The same four fields by position.
      {R"(["kitty", 0, [100, 100], [800, 300]])", kitty()},
      {R"(["kitty", true, [100, 100], [800, 300]])", kitty(true)},
      {R"(["kitty", 0, [100, 100]])", std::nullopt},
      {R"(["kitty", 0, [100, 100], [800, 300], "extra"])", std::nullopt},
      {R"([null, 0, [100, 100], [800, 300]])", std::nullopt},
      {R"("kitty")", std::nullopt},
      {"null", std::nullopt},
  };
  // Fullscreen windows and empty classes come through at this level; turning them away is left to
  // the next table's function.
  for (const auto& c : cases) {
    EXPECT_EQ(read_window_reply(c.reply), c.want) << c.reply;
  }
}

// Stricter than the reader above: a fullscreen window and one with an empty class both give
// nullopt, though their fields are readable. A reply without "class" shows the difference, as the
// table above expects a window with an empty name and this one expects none. The fullscreen values
// 1.0 and "1" are refused for their type already.
TEST(ActiveWindowFromJson, OnlyAWindowToPlaceBy) {
  const struct {
    std::string reply;
    std::optional<ActiveWindow> want;
  } cases[] = {
      {std::string(kKitty), kitty()},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": false)"), kitty()},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": 1)"), std::nullopt},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": true)"), std::nullopt},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": 1.0)"), std::nullopt},
      {with(kKitty, R"("fullscreen": 0)", R"("fullscreen": "1")"), std::nullopt},
      {with(kKitty, R"("class": "kitty")", R"("class": "")"), std::nullopt},
      {with(kKitty, R"("class": "kitty",)", ""), std::nullopt},
      {with(kKitty, R"("at": [100, 100])", R"("at": [100, 100, 0])"), std::nullopt},
      {"{}", std::nullopt},  // nothing has the focus
      {R"(["kitty", false, [100, 100], [800, 300]])", kitty()},
  };
  for (const auto& c : cases) {
    // The function under test is passed to and_then directly, so it sees only replies that parsed.
    EXPECT_EQ(parse_reply(c.reply).and_then(active_window_from_json), c.want) << c.reply;
  }
}

// The first entry with the focus wins, so with both focused the answer is dell(true) and not the
// laptop. A missing "focused" counts as false, but 0 or null is an error. The bad entries are
// refused even though the laptop beside them is intact and focused, so the choice cannot stop at
// the first good match. By position the order is name, x, y, width, height, focused, and the last
// may not be left out.
TEST(FocusedMonitorFromJson, FirstFocusedElseFirst) {
  // Only the laptop's entry says true, so this one replacement leaves no monitor focused. The
  // fallback is then the first entry, with its own focused still false.
  const auto neither = with(kMonitors, R"("focused": true)", R"("focused": false)");
  const struct {
    std::string reply;
    std::optional<Monitor> want;
  } cases[] = {
      {std::string(kMonitors), laptop()},
      {neither, dell()},
      {with(kMonitors, R"("focused": false)", R"("focused": true)"), dell(true)},
      {with(kMonitors, R"("focused": false,)", ""), laptop()},
      {"[]", std::nullopt},
      {"{}", std::nullopt},
      {"null", std::nullopt},
      // One bad entry spoils the reply, however good the others are.
      {with(kMonitors, R"("x": 0)", R"("x": 1920.5)"), std::nullopt},
      {with(kMonitors, R"("x": 0)", R"("x": 2147483648)"), std::nullopt},
      {with(kMonitors, R"("width": 2560)", R"("width": "2560")"), std::nullopt},
      {with(kMonitors, R"("height": 1440,)", ""), std::nullopt},
      {with(kMonitors, R"("name": "DP-1",)", ""), std::nullopt},
      {with(kMonitors, R"("name": "DP-1")", R"("name": 1)"), std::nullopt},
      {with(kMonitors, R"("focused": false)", R"("focused": 0)"), std::nullopt},
      {with(kMonitors, R"("focused": false)", R"("focused": null)"), std::nullopt},
      {with(kMonitors, "},{", "},7,{"), std::nullopt},
      // Unread members may hold anything.
      {with(kMonitors, R"("scale": 1.00)", R"("scale": "big")"), laptop()},
      {with(kMonitors, R"("reserved": [0, 30, 0, 0])", R"("reserved": null)"), laptop()},
      // Entries may come as the six fields by position.
      {R"([["DP-1", 0, 0, 2560, 1440, false], ["eDP-1", 2560, -120, 1920, 1200, true]])", laptop()},
      {R"([["DP-1", 0, 0, 2560, 1440]])", std::nullopt},
      {R"([["DP-1", 0, 0, 2560, 1440, false, 0]])", std::nullopt},
  };
  for (const auto& c : cases) {
    // The whole reply is printed on a failure, since rows differ from the sample in a single
    // place.
    EXPECT_EQ(focused_monitor_reply(c.reply), c.want) << c.reply;
  }
}

}  // namespace
}  // namespace teskpick
