/*
 * Checks the filter by running real Wayland clients against a headless compositor, directly and
 * through a WaylandFilter. Two tests list the globals on both displays, edit the direct list by
 * hand to what the filter should show, and compare. The others send traffic through it: a GTK
 * program receives typed text, and a small ext-data-control client reads back what wl-copy copied.
 * The filter must report ready before its display name is handed to a client.
 */
#include "wayland_filter.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ext-data-control-v1-client-protocol.h"
#include "headless_compositor.hpp"
#include "process.hpp"
#include "seat_keyboard.hpp"
#include "temp_dir.hpp"

namespace testing_support {
namespace {

constexpr const char* kVirtualKeyboard = "zwp_virtual_keyboard_manager_v1";

using Globals = std::multimap<std::string, std::uint32_t>;

// The interfaces a client of `display` is told about, and their versions.
Globals globals_of(const std::string& display) {
  Globals seen;
  wl_display* connection = wl_display_connect(display.c_str());
  // A failed connection gives an empty list, so a dead filter shows up as a mismatch with the
  // expected globals.
  if (connection == nullptr) return seen;
  static constexpr wl_registry_listener listener{
      [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t version) {
        // A multimap keeps repeats, such as two outputs that both announce wl_output.
        static_cast<Globals*>(data)->emplace(interface, version);
      },
      [](void*, wl_registry*, std::uint32_t) {}};
  wl_registry* registry = wl_display_get_registry(connection);
  wl_registry_add_listener(registry, &listener, &seen);
  // The compositor announces its current globals before it answers the roundtrip's sync, so one
  // roundtrip fills `seen`.
  wl_display_roundtrip(connection);
  wl_registry_destroy(registry);
  wl_display_disconnect(connection);
  return seen;
}

// Gives an empty string while the file can't be opened, which lets a caller poll for a log that
// its program has yet to create.
std::string read_text(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The clipboard as a client of `display` reads it through ext data control: the types
// offered, and the bytes of `type`.
struct ExtSelection {
  std::vector<std::string> types;
  std::string bytes;
};

// Reads the clipboard in stages, each relying on events that the roundtrip before it delivered:
// globals are bound first, then the device reports its offers and the selection, then the bytes
// come through a pipe. The static callbacks get the reader back through their `data` pointer. If a
// stage finds nothing, read() returns what it has so far, at worst an empty selection.
class ExtClipboardReader {
 public:
  explicit ExtClipboardReader(const std::string& display)
      : connection_(wl_display_connect(display.c_str())) {}
  ~ExtClipboardReader() {
    if (connection_ != nullptr) wl_display_disconnect(connection_);
  }

  ExtSelection read(const std::string& type) {
    ExtSelection selection;
    if (connection_ == nullptr) return selection;
    wl_registry* registry = wl_display_get_registry(connection_);
    wl_registry_add_listener(registry, &kRegistryListener, this);
    // The global() callback runs inside this call and sets seat_ and manager_.
    wl_display_roundtrip(connection_);
    if (manager_ == nullptr || seat_ == nullptr) return selection;
    auto* device = ext_data_control_manager_v1_get_data_device(manager_, seat_);
    ext_data_control_device_v1_add_listener(device, &kDeviceListener, this);
    // Creating the device makes the compositor send the offer, its types and then the selection
    // event; all of them are dispatched before this returns.
    wl_display_roundtrip(connection_);
    // Null when the clipboard is empty, since the selection event then carries no offer.
    if (selection_ == nullptr) return selection;
    selection.types = types_[selection_];
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return selection;
    // libwayland duplicates the descriptor when it queues the request, so our write end can be
    // closed before the flush. It has to be closed: while it stays open here, the read loop below
    // would never see end of file.
    ext_data_control_offer_v1_receive(selection_, type.c_str(), pipe_ends[1]);
    ::close(pipe_ends[1]);
    // Nothing later in read() dispatches the connection, so without this the request could stay in
    // the client's buffer and the loop would wait for bytes nobody was asked to send.
    wl_display_flush(connection_);
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
      selection.bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_ends[0]);
    return selection;
  }

 private:
  static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                     std::uint32_t) {
    auto* self = static_cast<ExtClipboardReader*>(data);
    const std::string kind(interface);
    // With several seats, the first one announced is kept.
    if (kind == wl_seat_interface.name && self->seat_ == nullptr) {
      self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (kind == ext_data_control_manager_v1_interface.name) {
      self->manager_ = static_cast<ext_data_control_manager_v1*>(
          wl_registry_bind(registry, name, &ext_data_control_manager_v1_interface, 1));
    }
  }
  static void data_offer(void* data, ext_data_control_device_v1*,
                         ext_data_control_offer_v1* offer) {
    // The type events follow directly after this one, so the listener must be attached here or
    // they would be lost.
    ext_data_control_offer_v1_add_listener(offer, &kOfferListener, data);
  }
  static void offered(void* data, ext_data_control_offer_v1* offer, const char* type) {
    static_cast<ExtClipboardReader*>(data)->types_[offer].push_back(type);
  }
  static void selection(void* data, ext_data_control_device_v1*, ext_data_control_offer_v1* offer) {
    static_cast<ExtClipboardReader*>(data)->selection_ = offer;
  }
  // Takes the primary selection's event, so that it can't overwrite the clipboard's offer in
  // selection_.
  static void ignored_offer(void*, ext_data_control_device_v1*, ext_data_control_offer_v1*) {}
  static void finished(void*, ext_data_control_device_v1*) {}

  static constexpr wl_registry_listener kRegistryListener{
      global, [](void*, wl_registry*, std::uint32_t) {}};
  static constexpr ext_data_control_device_v1_listener kDeviceListener{data_offer, selection,
                                                                       finished, ignored_offer};
  static constexpr ext_data_control_offer_v1_listener kOfferListener{offered};

  wl_display* connection_;
  wl_seat* seat_ = nullptr;
  ext_data_control_manager_v1* manager_ = nullptr;
  ext_data_control_offer_v1* selection_ = nullptr;
  // Keyed by offer because the primary selection's offers also arrive through data_offer; read()
  // picks out the clipboard's types.
  std::map<ext_data_control_offer_v1*, std::vector<std::string>> types_;
};

class WaylandFilterTest : public CompositorTest {
 protected:
  std::string upstream() const { return std::getenv("WAYLAND_DISPLAY"); }
};

TEST_F(WaylandFilterTest, HidesTheNamedGlobalAndShowsEveryOther) {
  WaylandFilter filter(compositor_.runtime_dir(), upstream(), {kVirtualKeyboard});
  ASSERT_TRUE(filter.ready());

  auto expected = globals_of(upstream());
  // If the compositor lacked this global, the erase below would do nothing and the comparison
  // would pass without any hiding.
  ASSERT_TRUE(expected.contains(kVirtualKeyboard));
  ASSERT_TRUE(expected.contains("wl_compositor"));
  expected.erase(kVirtualKeyboard);
  // Equality covers versions too, and the order of entries under the same interface name.
  EXPECT_EQ(globals_of(filter.display()), expected);
}

TEST_F(WaylandFilterTest, AGtkProgramRunsThroughIt) {
  SeatKeyboard keyboard;
  ASSERT_TRUE(keyboard.ready());
  WaylandFilter filter(compositor_.runtime_dir(), upstream(), {kVirtualKeyboard});
  ASSERT_TRUE(filter.ready());
  TempDir dir;
  const std::string log = dir / "target.log";
  SpawnOptions options;
  // Set for the spawned program alone, so upstream() in this process still names the compositor.
  options.environment["WAYLAND_DISPLAY"] = filter.display();
  Process target({TESKPICK_PASTE_TARGET, "--app-id", "org.teskpick.FilteredTarget", "--log", log},
                 options);
  // Its buffers go to the compositor as descriptors, its keymap comes back as one.
  ASSERT_TRUE(wait_until([&] { return target.out_so_far().find("ready") != std::string::npos; }))
      << target.err_so_far();
  EXPECT_EQ(compositor_.type("ok").exit_code, 0);
  // Keys arrive asynchronously, hence the polling. The newline in the pattern keeps a longer text,
  // such as "text okay", from matching.
  EXPECT_TRUE(wait_until([&] { return read_text(log).find("text ok\n") != std::string::npos; }))
      << read_text(log) << target.err_so_far();
}

// sway has the clipboard's data control only under its wlroots name; its clients see the
// standard one, and a client of that reads the clipboard through it.
TEST_F(WaylandFilterTest, ShowsWlrDataControlUnderItsStandardNameAndServesIt) {
  constexpr const char* kWlr = "zwlr_data_control_manager_v1";
  constexpr const char* kExt = "ext_data_control_manager_v1";
  WaylandFilter filter(compositor_.runtime_dir(), upstream(),
                       FilterOptions{{}, {wlr_data_control_as_ext()}});
  ASSERT_TRUE(filter.ready());

  auto expected = globals_of(upstream());
  ASSERT_TRUE(expected.contains(kWlr));
  expected.erase(kWlr);
  // The standard name is expected at version 1, whatever version the compositor announced for the
  // wlr one.
  expected.emplace(kExt, 1);
  EXPECT_EQ(globals_of(filter.display()), expected);

  const std::string copied = "read through a renamed global";
  ASSERT_EQ(run({"wl-copy", "--", copied}).exit_code, 0);
  // The temporary reader disconnects at the end of this statement; the types and bytes are copies
  // and outlive it.
  const auto selection = ExtClipboardReader(filter.display()).read("text/plain;charset=utf-8");
  EXPECT_NE(std::ranges::find(selection.types, "text/plain;charset=utf-8"), selection.types.end());
  EXPECT_EQ(selection.bytes, copied);
}

}  // namespace
}  // namespace testing_support
