// What program entry hands to the application's "activate" handler, and the handler.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "clip_entry.hpp"
#include "command_line.hpp"

namespace teskpick {

struct ActivationState {
  std::vector<ClipEntry> entries;  // newest first; empty when the store failed
  std::optional<ScreenshotOptions> screenshot;
};

// Builds and presents the picker for `application`.
void activate(GtkApplication* application, const ActivationState& state);

}  // namespace teskpick
