// What program entry hands to the application's "activate" handler, and the handler.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "clip_entry.hpp"
#include "command_line.hpp"
#include "overlay_window.hpp"
#include "panel.hpp"

namespace teskpick {

struct ActivationState {
  std::vector<ClipEntry> entries;  // newest first; empty when the store failed
  std::optional<ScreenshotOptions> screenshot;
};

// The newest entries of the history, newest first; any store failure gives none,
// silently.
std::vector<ClipEntry> newest_entries();

// Installs the shared theme and the panel's stylesheet for the display, with their
// watches.
void install_stylesheets();

// The picker's window, not yet shown, holding the panel for `entries` placed as given,
// with every handler connected; leaving it closes or hides it, as `leaves` says.
struct PickerWindow {
  GtkWindow* window = nullptr;
  Panel panel;
};
PickerWindow build_picker(GtkApplication* application, const std::vector<ClipEntry>& entries,
                          const PanelPlacement& placement, CloseAction::Leaves leaves);

// Builds and presents the picker for `application`.
void activate(GtkApplication* application, const ActivationState& state);

}  // namespace teskpick
