#include "picker_handlers.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "history_change.hpp"
#include "key_table.hpp"
#include "outside_click.hpp"
#include "selection.hpp"

namespace teskpick {
namespace {

// Often enough that a change follows a released lock within a few frames, as the rows
// of a showing do; each attempt costs a failed open of the history and nothing else.
constexpr guint kTryAgainMs = 150;

// What the chip, search and key handlers share: the current query and category, and the
// changes asked of a history that another program held locked.
struct FilterState {
  FilterState() = default;
  FilterState(const FilterState&) = delete;
  FilterState& operator=(const FilterState&) = delete;
  ~FilterState();

  std::string query;
  Category category = Category::All;
  std::array<tesk::GObjectPtr<GtkButton>, 4> chips;
  tesk::GObjectPtr<GtkListBox> list;
  SharedPickState picks;
  // Asked during the showing `pending_showing` and not made yet, in the order asked;
  // tried again every little while that the panel stays shown.
  std::vector<HistoryChange> pending;
  std::uint64_t pending_showing = 0;
  guint try_again = 0;
  // Image files of deleted rows whose removal a lock put off, tried again whether shown
  // or not.
  std::vector<std::string> unsettled;
  guint settle_again = 0;
};
using SharedFilterState = std::shared_ptr<FilterState>;

FilterState::~FilterState() {
  if (try_again != 0) g_source_remove(try_again);
  if (settle_again != 0) g_source_remove(settle_again);
  // A last try as the picker ends; what a lock still keeps stays, named by no row.
  settle_images(unsettled);
}

GtkWidget* chip_of(const FilterState& state, Category category) {
  return GTK_WIDGET(state.chips[static_cast<std::size_t>(category)].get());
}

bool any_row_pinned(GtkListBox* list) {
  for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, i); ++i) {
    if (row_is_pinned(row) && !row_is_deleted(row)) return true;
  }
  return false;
}

// The Pinned chip is there while an entry is pinned; whether it is.
bool show_pinned_chip_as_rows_say(GtkWidget* chip, GtkListBox* list) {
  const bool any = any_row_pinned(list);
  gtk_widget_set_visible(chip, any);
  return any;
}

// When the last pin goes while the Pinned chip is the active one, All takes over, as a
// click on it would.
void sync_pinned_chip(const FilterState& state) {
  const bool any = show_pinned_chip_as_rows_say(chip_of(state, Category::Pinned), state.list.get());
  if (!any && state.category == Category::Pinned) {
    g_signal_emit_by_name(chip_of(state, Category::All), "clicked");
  }
}

std::vector<bool> visible_rows(GtkListBox* list) {
  std::vector<bool> visible;
  for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, i); ++i) {
    visible.push_back(gtk_widget_get_visible(GTK_WIDGET(row)));
  }
  return visible;
}

std::optional<std::size_t> selected_index(GtkListBox* list) {
  GtkListBoxRow* row = gtk_list_box_get_selected_row(list);
  if (row == nullptr) return std::nullopt;
  return static_cast<std::size_t>(gtk_list_box_row_get_index(row));
}

void select_index(GtkListBox* list, std::optional<std::size_t> index) {
  // Selecting no row clears the selection; gtk_list_box_unselect_all would not, since it
  // does nothing in browse mode, and a hidden row would stay selected for Return and Delete.
  GtkListBoxRow* row =
      index ? gtk_list_box_get_row_at_index(list, static_cast<int>(*index)) : nullptr;
  gtk_list_box_select_row(list, row);
}

// Moves the selection when the rule finds a row; otherwise it stays where it is.
void move_selection(GtkListBox* list, std::optional<std::size_t> target) {
  if (target) select_index(list, target);
}

// What the row's entry is picked for: Shift, held with Return or the click, picks the
// other way from the run's default.
struct Picking {
  GtkWindow* window;
  SharedPickState state;
  SharedCloseAction close;
};

void activate_row(GtkListBoxRow* row, const Picking& picking, bool shift) {
  const ClipEntry* entry = row ? row_entry(row) : nullptr;
  if (entry == nullptr) return;
  pick_entry(picking.window, *entry, pick_for(shift, picking.state->paste_by_default),
             picking.state, picking.close);
}

// A click carries no modifiers of its own to the row; the keyboard's state of the moment
// tells whether Shift is held with it.
bool shift_held(GtkWidget* widget) {
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  GdkDevice* keyboard = seat ? gdk_seat_get_keyboard(seat) : nullptr;
  return keyboard && (gdk_device_get_modifier_state(keyboard) & GDK_SHIFT_MASK) != 0;
}

// The row's entry is no longer in the history: its row goes, and the selection, when it
// was on that row, moves on to its neighbour.
void drop_row(const FilterState& state, GtkListBoxRow* row) {
  GtkListBox* list = state.list.get();
  if (gtk_list_box_get_selected_row(list) == row) {
    const auto index = static_cast<std::size_t>(gtk_list_box_row_get_index(row));
    select_index(list, neighbour_after_delete(index, visible_rows(list)));
  }
  mark_row_deleted(row);
  gtk_widget_set_visible(GTK_WIDGET(row), FALSE);
  sync_pinned_chip(state);  // a pin of its went with it
}

// The row that shows the entry `change` is asked of, unless it went meanwhile.
GtkListBoxRow* row_of(GtkListBox* list, const HistoryChange& change) {
  for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, i); ++i) {
    const ClipEntry* entry = row_entry(row);
    if (entry != nullptr && !row_is_deleted(row) && entry->id == change.id &&
        entry->content_hash == change.content_hash) {
      return row;
    }
  }
  return nullptr;
}

// A Delete made takes the row (drop_row); a row whose entry is still in the history stays, so the
// user never takes an entry for gone that the next showing would list again. A pin made shows on
// the row, which keeps its place; one that the history did not take changes nothing on screen, but
// for an entry that has gone from it meanwhile (trimmed, expired or deleted by another program):
// that one's row goes, as after a Delete.
void show_outcome(const FilterState& state, GtkListBoxRow* row, HistoryChange::Kind kind,
                  ChangeOutcome outcome) {
  if (outcome == ChangeOutcome::Gone) drop_row(state, row);
  if (outcome != ChangeOutcome::Made) return;
  if (kind == HistoryChange::Kind::Delete) {
    drop_row(state, row);
    return;
  }
  const bool pinned = kind == HistoryChange::Kind::Pin;
  set_row_pinned(row, pinned);
  // Under Pinned an unpinned row leaves the list, as the filter says.
  if (state.category == Category::Pinned && !pinned) {
    apply_filter(state.list.get(), state.query, state.category);
  }
  sync_pinned_chip(state);
}

void settle_soon(FilterState& state);

gboolean on_settle_again(gpointer data) {
  auto& state = *static_cast<FilterState*>(data);
  state.settle_again = 0;
  state.unsettled = settle_images(state.unsettled);
  settle_soon(state);
  return G_SOURCE_REMOVE;
}

void settle_soon(FilterState& state) {
  if (!state.unsettled.empty() && state.settle_again == 0) {
    state.settle_again = g_timeout_add(kTryAgainMs, on_settle_again, &state);
  }
}

void try_again_soon(FilterState& state);

// Makes the pending changes in the order asked, until the history turns out locked:
// that one and the rest wait for the next try. A change whose row went meanwhile is not
// made.
void make_pending(FilterState& state) {
  while (!state.pending.empty()) {
    const HistoryChange change = state.pending.front();
    if (GtkListBoxRow* row = row_of(state.list.get(), change)) {
      auto result = make_change(change);
      if (result.outcome == ChangeOutcome::Locked) {
        try_again_soon(state);
        return;
      }
      state.unsettled.insert(state.unsettled.end(), result.unsettled_images.begin(),
                             result.unsettled_images.end());
      settle_soon(state);
      state.pending.erase(state.pending.begin());
      show_outcome(state, row, change.kind, result.outcome);
    } else {
      state.pending.erase(state.pending.begin());
    }
  }
}

gboolean on_try_again(gpointer data) {
  auto& state = *static_cast<FilterState*>(data);
  state.try_again = 0;
  // Hidden (Escape, a click outside, a pick, the key) or shown anew before they could be
  // made: they are not made, and nothing on screen said they were. The next showing
  // lists what the history holds.
  if (!gtk_widget_is_visible(GTK_WIDGET(state.list.get())) ||
      state.pending_showing != state.picks->showing) {
    state.pending.clear();
  }
  make_pending(state);
  return G_SOURCE_REMOVE;
}

void try_again_soon(FilterState& state) {
  if (state.try_again == 0) state.try_again = g_timeout_add(kTryAgainMs, on_try_again, &state);
}

// Delete or Ctrl+P (`kind` Pin, an unpin for a pinned row) on the selected row: made at
// once unless another program holds the history locked, and then, while the panel stays
// shown, as soon as it is free.
void ask_change(FilterState& state, HistoryChange::Kind kind) {
  GtkListBoxRow* row = gtk_list_box_get_selected_row(state.list.get());
  const ClipEntry* entry = row ? row_entry(row) : nullptr;
  if (entry == nullptr) return;
  if (kind != HistoryChange::Kind::Delete) {
    kind = row_is_pinned(row) ? HistoryChange::Kind::Unpin : HistoryChange::Kind::Pin;
  }
  if (state.pending_showing != state.picks->showing) {
    state.pending.clear();
    state.pending_showing = state.picks->showing;
  }
  queue_change(state.pending, {kind, entry->id, entry->content_hash});
  make_pending(state);
}

gboolean on_key_pressed(FilterState& state, const Picking& picking, guint keyval,
                        GdkModifierType modifiers) {
  GtkListBox* list = state.list.get();
  switch (key_action(keyval, (modifiers & GDK_CONTROL_MASK) != 0)) {
    case KeyAction::None:
      return GDK_EVENT_PROPAGATE;
    case KeyAction::Activate:
      activate_row(gtk_list_box_get_selected_row(list), picking, (modifiers & GDK_SHIFT_MASK) != 0);
      break;
    case KeyAction::Close:
      (*picking.close)();
      break;
    case KeyAction::SelectPrevious:
      move_selection(list, select_previous_visible(selected_index(list), visible_rows(list)));
      break;
    case KeyAction::SelectNext:
      move_selection(list, select_next_visible(selected_index(list), visible_rows(list)));
      break;
    case KeyAction::DeleteSelected:
      ask_change(state, HistoryChange::Kind::Delete);
      break;
    case KeyAction::TogglePin:
      ask_change(state, HistoryChange::Kind::Pin);
      break;
  }
  return GDK_EVENT_STOP;
}

SharedFilterState filter_state(const Panel& panel, SharedPickState picks) {
  auto state = std::make_shared<FilterState>();
  state->list = tesk::GObjectPtr<GtkListBox>::ref(panel.list);
  state->picks = std::move(picks);
  for (std::size_t i = 0; i < panel.chips.size(); ++i) {
    state->chips[i] = tesk::GObjectPtr<GtkButton>::ref(panel.chips[i]);
  }
  return state;
}

void connect_filter_handlers(const Panel& panel, const SharedFilterState& state) {
  for (std::size_t i = 0; i < panel.chips.size(); ++i) {
    const auto category = static_cast<Category>(i);
    tesk::connect_signal<void(GtkButton*)>(
        panel.chips[i], "clicked", [state, i, category](GtkButton*) {
          state->category = category;
          for (std::size_t k = 0; k < state->chips.size(); ++k) {
            set_chip_active(state->chips[k].get(), k == i);
          }
          apply_filter(state->list.get(), state->query, category);
        });
  }
  tesk::connect_signal<void(GtkSearchEntry*)>(
      panel.search, "changed", [state](GtkSearchEntry* entry) {
        state->query = gtk_editable_get_text(GTK_EDITABLE(entry));
        apply_filter(state->list.get(), state->query, state->category);
      });
}

void connect_input_handlers(GtkWindow* window, const Panel& panel, const SharedFilterState& state,
                            const Picking& picking) {
  const SharedCloseAction& close = picking.close;
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  tesk::connect_signal<gboolean(GtkEventControllerKey*, guint, guint, GdkModifierType)>(
      keys, "key-pressed",
      [picking, state](GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers) {
        return on_key_pressed(*state, picking, keyval, modifiers);
      });
  gtk_widget_add_controller(GTK_WIDGET(window), keys);

  tesk::connect_signal<void(GtkListBox*, GtkListBoxRow*)>(
      panel.list, "row-activated", [picking](GtkListBox* list, GtkListBoxRow* row) {
        activate_row(row, picking, shift_held(GTK_WIDGET(list)));
      });

  GtkGesture* click = gtk_gesture_click_new();
  tesk::connect_signal<void(GtkGestureClick*, int, double, double)>(
      click, "pressed",
      [close, box = tesk::GObjectPtr<GtkWidget>::ref(panel.box),
       window = tesk::GObjectPtr<GtkWidget>::ref(GTK_WIDGET(window))](GtkGestureClick*, int,
                                                                      double x, double y) {
        graphene_rect_t bounds;
        if (!gtk_widget_compute_bounds(box.get(), window.get(), &bounds)) return;
        const PanelBounds panel_bounds{bounds.origin.x, bounds.origin.y, bounds.size.width,
                                       bounds.size.height};
        if (press_is_outside(panel_bounds, x, y)) (*close)();
      });
  gtk_widget_add_controller(GTK_WIDGET(window), GTK_EVENT_CONTROLLER(click));
}

}  // namespace

void apply_filter(GtkListBox* list, std::string_view query, Category category) {
  std::vector<bool> visible;
  for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, i); ++i) {
    const bool shown =
        row_visible(row_entry(row), row_is_deleted(row), query, category, row_is_pinned(row));
    gtk_widget_set_visible(GTK_WIDGET(row), shown);
    visible.push_back(shown);
  }
  select_index(list, first_visible(visible));
}

void connect_picker_handlers(GtkWindow* window, const Panel& panel, SharedCloseAction close,
                             SharedPickState picks) {
  const auto state = filter_state(panel, picks);
  connect_filter_handlers(panel, state);
  // The window owns the handlers, so they hold it without a reference of their own.
  connect_input_handlers(window, panel, state, Picking{window, std::move(picks), std::move(close)});
  sync_pinned_chip(*state);
}

void filter_again(const Panel& panel) {
  GtkButton* pinned_chip = panel.chips[static_cast<std::size_t>(Category::Pinned)];
  const bool pinned_chosen = chip_is_active(pinned_chip);
  if (!show_pinned_chip_as_rows_say(GTK_WIDGET(pinned_chip), panel.list) && pinned_chosen) {
    g_signal_emit_by_name(panel.chips[0], "clicked");
    return;
  }
  g_signal_emit_by_name(panel.search, "changed");
}

void reset_filter(const Panel& panel) {
  gtk_editable_set_text(GTK_EDITABLE(panel.search), "");
  show_pinned_chip_as_rows_say(GTK_WIDGET(panel.chips[static_cast<std::size_t>(Category::Pinned)]),
                               panel.list);
  g_signal_emit_by_name(panel.chips[0], "clicked");
  GtkWidget* scrolled = gtk_widget_get_ancestor(GTK_WIDGET(panel.list), GTK_TYPE_SCROLLED_WINDOW);
  if (scrolled != nullptr) {
    GtkAdjustment* vertical = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    gtk_adjustment_set_value(vertical, gtk_adjustment_get_lower(vertical));
  }
}

}  // namespace teskpick
