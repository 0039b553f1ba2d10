// The picker's window: a layer-shell surface on the overlay layer that covers the
// whole output and takes the keyboard while it is shown.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "gobject_ptr.hpp"

namespace teskpick {

// Creates the window for `application` with its layer-shell settings; not yet shown.
GtkWindow* create_overlay_window(GtkApplication* application, const char* name_space);

// Every way of leaving the picker goes through this: it asks the window to close, which
// ends the application's run.
class CloseAction {
 public:
  explicit CloseAction(GtkWindow* window) : window_(tesk::GObjectPtr<GtkWindow>::ref(window)) {}
  void operator()() const { gtk_window_close(window_.get()); }

 private:
  tesk::GObjectPtr<GtkWindow> window_;
};
using SharedCloseAction = std::shared_ptr<const CloseAction>;

}  // namespace teskpick
