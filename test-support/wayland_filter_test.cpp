#include "wayland_filter.hpp"

#include <gtest/gtest.h>
#include <wayland-client.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "headless_compositor.hpp"
#include "process.hpp"
#include "seat_keyboard.hpp"
#include "temp_dir.hpp"

namespace testing_support {
namespace {

constexpr const char* kVirtualKeyboard = "zwp_virtual_keyboard_manager_v1";

// The interfaces a client of `display` is told about.
std::multiset<std::string> globals_of(const std::string& display) {
  std::multiset<std::string> seen;
  wl_display* connection = wl_display_connect(display.c_str());
  if (connection == nullptr) return seen;
  static constexpr wl_registry_listener listener{
      [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
        static_cast<std::multiset<std::string>*>(data)->insert(interface);
      },
      [](void*, wl_registry*, std::uint32_t) {}};
  wl_registry* registry = wl_display_get_registry(connection);
  wl_registry_add_listener(registry, &listener, &seen);
  wl_display_roundtrip(connection);
  wl_registry_destroy(registry);
  wl_display_disconnect(connection);
  return seen;
}

std::string read_text(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

class WaylandFilterTest : public CompositorTest {
 protected:
  std::string upstream() const { return std::getenv("WAYLAND_DISPLAY"); }
};

TEST_F(WaylandFilterTest, HidesTheNamedGlobalAndShowsEveryOther) {
  WaylandFilter filter(compositor_.runtime_dir(), upstream(), {kVirtualKeyboard});
  ASSERT_TRUE(filter.ready());

  auto expected = globals_of(upstream());
  ASSERT_TRUE(expected.contains(kVirtualKeyboard));
  ASSERT_TRUE(expected.contains("wl_compositor"));
  expected.erase(kVirtualKeyboard);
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
  options.environment["WAYLAND_DISPLAY"] = filter.display();
  Process target({TESKPICK_PASTE_TARGET, "--app-id", "org.teskpick.FilteredTarget", "--log", log},
                 options);
  // Its buffers go to the compositor as descriptors, its keymap comes back as one.
  ASSERT_TRUE(wait_until([&] { return target.out_so_far().find("ready") != std::string::npos; }))
      << target.err_so_far();
  EXPECT_EQ(compositor_.type("ok").exit_code, 0);
  EXPECT_TRUE(wait_until([&] { return read_text(log).find("text ok\n") != std::string::npos; }))
      << read_text(log) << target.err_so_far();
}

}  // namespace
}  // namespace testing_support
