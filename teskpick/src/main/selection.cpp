/*
 * Works out new positions from the flags alone and leaves applying them to the caller.
 */
#include "selection.hpp"

namespace teskpick {
namespace {

// An index past the end counts as hidden, so asking for the row below the last one is allowed.
bool is_visible(const std::vector<bool>& visible, std::size_t index) {
  return index < visible.size() && visible[index];
}

}  // namespace

std::optional<std::size_t> first_visible(const std::vector<bool>& visible) {
  return select_next_visible(std::nullopt, visible);
}

std::optional<std::size_t> select_next_visible(std::optional<std::size_t> selected,
                                               const std::vector<bool>& visible) {
  for (std::size_t index = selected ? *selected + 1 : 0; index < visible.size(); ++index) {
    if (visible[index]) return index;
  }
  return std::nullopt;
}

std::optional<std::size_t> select_previous_visible(std::optional<std::size_t> selected,
                                                   const std::vector<bool>& visible) {
  if (!selected) return std::nullopt;
  // The test comes before the decrement: from 2 it visits 1 and 0, and from 0 nothing, so the
  // unsigned index never wraps inside the loop.
  for (std::size_t index = *selected; index-- > 0;) {
    if (is_visible(visible, index)) return index;
  }
  return std::nullopt;
}

std::optional<std::size_t> neighbour_after_delete(std::size_t deleted,
                                                  const std::vector<bool>& visible) {
  // Indices are those from before the removal: with three visible rows, deleting 0 gives 1 and
  // deleting 2 gives 1.
  if (is_visible(visible, deleted + 1)) return deleted + 1;
  if (deleted > 0 && is_visible(visible, deleted - 1)) return deleted - 1;
  return std::nullopt;
}

}  // namespace teskpick
