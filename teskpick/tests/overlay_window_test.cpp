// The picker's surface, as the compositor is asked for it: a layer-shell surface on the
// overlay layer, anchored to every edge, taking the keyboard exclusively.
#include <regex>

#include "picker_fixture.hpp"

namespace teskpick {
namespace {

using testing_picker::PickerTest;

TEST_F(PickerTest, OpensAFullOutputOverlaySurface) {
  auto picker = launch();
  ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
  const std::string trace = picker->err_so_far();
  EXPECT_TRUE(std::regex_search(
      trace,
      std::regex(
          R"(get_layer_surface\(new id zwlr_layer_surface_v1#\d+, wl_surface#\d+, nil, 3, "teskpick"\))")))
      << "overlay layer (3) and the namespace";
  EXPECT_TRUE(
      std::regex_search(trace, std::regex(R"(zwlr_layer_surface_v1#\d+\.set_anchor\(15\))")));
  EXPECT_TRUE(std::regex_search(
      trace, std::regex(R"(zwlr_layer_surface_v1#\d+\.set_keyboard_interactivity\(1\))")));
  EXPECT_TRUE(std::regex_search(
      trace, std::regex(R"(zwlr_layer_surface_v1#\d+\.configure\(\d+, 1920, 1080\))")))
      << "the surface covers the whole output";
}

}  // namespace
}  // namespace teskpick
