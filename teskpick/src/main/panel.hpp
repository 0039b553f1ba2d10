// The panel the picker shows: search entry, category chips and one row per entry.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <vector>

#include "clip_entry.hpp"
#include "panel_placement.hpp"

namespace teskpick {

struct Panel {
  GtkWidget* box = nullptr;  // the panel box; floating until put into the window
  GtkSearchEntry* search = nullptr;
  std::array<GtkButton*, 3> chips{};  // All, Text, Images
  GtkListBox* list = nullptr;
};

// Builds the widget tree for `entries` (newest first), with the box placed as given,
// and selects the first row.
Panel build_panel(const std::vector<ClipEntry>& entries, const PanelPlacement& placement);

// One list row; it owns a copy of `entry`, readable through row_entry().
GtkListBoxRow* build_row(const ClipEntry& entry);

// Puts the panel box where `placement` says, whatever placed it before.
void place_panel_box(GtkWidget* box, const PanelPlacement& placement);

// Makes the list show `entries` (newest first), as build_panel would, with rows reused
// where they show an entry still listed (reusable_rows): their thumbnails stay, their
// ages are brought up to date. Rows of entries gone are destroyed, thumbnails and all.
void refresh_rows(GtkListBox* list, const std::vector<ClipEntry>& entries);

// The entry a row carries, or null for a row that carries none.
const ClipEntry* row_entry(GtkListBoxRow* row);

// Rows deleted during this run stay hidden whatever the filter says.
void mark_row_deleted(GtkListBoxRow* row);
bool row_is_deleted(GtkListBoxRow* row);

}  // namespace teskpick
