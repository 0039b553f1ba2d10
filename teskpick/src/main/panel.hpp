// The panel the picker shows: search entry, category chips and one row per entry.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <string>
#include <unordered_set>
#include <vector>

#include "clip_entry.hpp"
#include "history_listing.hpp"
#include "panel_placement.hpp"

namespace teskpick {

struct Panel {
  GtkWidget* box = nullptr;  // the panel box; floating until put into the window
  GtkSearchEntry* search = nullptr;
  // All, Text, Images, and Pinned, which is shown only while an entry is pinned.
  std::array<GtkButton*, 4> chips{};
  // "Recording paused", under the chips, while the recorder is paused.
  GtkWidget* recording_paused = nullptr;
  GtkListBox* list = nullptr;
};

// Builds the widget tree for `entries` (newest first), those in `pinned` marked, with
// the box placed as given, and selects the first row.
Panel build_panel(const std::vector<ClipEntry>& entries, const PinnedHashes& pinned,
                  const PanelPlacement& placement);

// One list row; it owns `entry`, readable through row_entry(). A pinned row shows a pin
// at its end.
GtkListBoxRow* build_row(ClipEntry entry, bool pinned);

// Whether a row's entry is pinned, as its pin mark shows; and changing that, in what a
// screen reader says of the row too.
bool row_is_pinned(GtkListBoxRow* row);
void set_row_pinned(GtkListBoxRow* row, bool pinned);

// Makes a chip look active, or not, and says so to a screen reader as its pressed state;
// and whether it looks active.
void set_chip_active(GtkButton* chip, bool active);
bool chip_is_active(GtkButton* chip);

// Shows the "Recording paused" line, or hides it.
void show_recording_paused(const Panel& panel, bool paused);

// Puts the panel box where `placement` says, whatever placed it before.
void place_panel_box(GtkWidget* box, const PanelPlacement& placement);

// The entries the list's rows carry, in their order, null for a row that carries none:
// what the picker holds for read_listing().
std::vector<const ClipEntry*> shown_entries(GtkListBox* list);

// Makes the list show `entries` (newest first, read by read_listing() for the
// shown_entries() of this list as it is), as build_panel would. The row of a held entry
// is kept: its thumbnail and content stay, its id (new for a content copied again) and
// age are brought up to date, the age in what a screen reader says of it too. Rows of entries gone
// are destroyed, thumbnails and all.
void refresh_rows(GtkListBox* list, std::vector<ListedEntry> entries, const PinnedHashes& pinned);

// The entry a row carries, or null for a row that carries none.
const ClipEntry* row_entry(GtkListBoxRow* row);

// Rows deleted during this run stay hidden whatever the filter says.
void mark_row_deleted(GtkListBoxRow* row);
bool row_is_deleted(GtkListBoxRow* row);

}  // namespace teskpick
