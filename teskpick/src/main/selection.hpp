// Where the selection of the history list goes, worked out over the rows' visibility
// flags (index i is the list row at index i) so the rules need no widgets.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace teskpick {

// After a filter pass: the visible row with the lowest index, or none (clear the
// selection).
std::optional<std::size_t> first_visible(const std::vector<bool>& visible);

// Down: the first visible row after `selected` (from the top when nothing is selected).
// None means the selection stays as it is; the list does not wrap.
std::optional<std::size_t> select_next_visible(std::optional<std::size_t> selected,
                                               const std::vector<bool>& visible);

// Up: the nearest visible row before `selected`. None means the selection stays as it is,
// also when nothing is selected; the list does not wrap.
std::optional<std::size_t> select_previous_visible(std::optional<std::size_t> selected,
                                                   const std::vector<bool>& visible);

// After deleting the row at `deleted`: the row below when it is visible, else the row
// above when it is visible, else none (clear the selection). Only the two neighbours
// count, so a hidden neighbour is never skipped over.
std::optional<std::size_t> neighbour_after_delete(std::size_t deleted,
                                                  const std::vector<bool>& visible);

}  // namespace teskpick
