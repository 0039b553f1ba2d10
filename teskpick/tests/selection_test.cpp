#include "selection.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace teskpick {
namespace {

using Index = std::optional<std::size_t>;
constexpr auto kNone = std::nullopt;

TEST(Selection, FirstVisibleAfterAPass) {
  EXPECT_EQ(first_visible({false, false, true, true}), Index(2));
  EXPECT_EQ(first_visible({true}), Index(0));
  EXPECT_EQ(first_visible({false, false}), kNone);
  EXPECT_EQ(first_visible({}), kNone);
}

TEST(Selection, UpAndDownSkipHiddenRowsAndStopAtTheEnds) {
  const std::vector<bool> visible = {false, true, false, true, true, false};
  const struct {
    Index selected;
    Index next;
    Index previous;
  } cases[] = {
      {kNone, 1, kNone},                 // Down from nothing starts at the top; Up does nothing
      {0, 1, kNone},     {1, 3, kNone},  // first visible row: Up stays
      {2, 3, 1},         {3, 4, 1},     {4, kNone, 3},  // last visible row: Down stays
      {5, kNone, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(select_next_visible(c.selected, visible), c.next) << c.selected.value_or(99);
    EXPECT_EQ(select_previous_visible(c.selected, visible), c.previous) << c.selected.value_or(99);
  }
  EXPECT_EQ(select_next_visible(kNone, {false, false}), kNone);
  EXPECT_EQ(select_next_visible(kNone, {}), kNone);
}

TEST(Selection, NeighbourAfterDelete) {
  const struct {
    std::vector<bool> visible;  // before the deleted row is hidden
    std::size_t deleted;
    Index want;
  } cases[] = {
      {{true, true, true}, 1, 2},         // the row below
      {{true, true, false}, 1, 0},        // below hidden: the row above
      {{true, true}, 1, 0},               // below absent: the row above
      {{true, true, false, true}, 1, 0},  // a hidden row is not skipped over
      {{false, true, false, true}, 1, kNone},
      {{true, true}, 0, 1},
      {{true, false, true}, 0, kNone},  // first row, below hidden
      {{true}, 0, kNone},               // the only row
  };
  for (const auto& c : cases) {
    EXPECT_EQ(neighbour_after_delete(c.deleted, c.visible), c.want)
        << testing::PrintToString(c.visible) << " deleting " << c.deleted;
  }
}

}  // namespace
}  // namespace teskpick
