// The picker's window: a layer-shell surface on the overlay layer that covers the
// whole output and takes the keyboard while it is shown.
#pragma once

#include <gtk/gtk.h>

#include <memory>

#include "gobject_ptr.hpp"

namespace teskpick {

// Creates the window for `application` with its layer-shell settings; not yet shown.
GtkWindow* create_overlay_window(GtkApplication* application, const char* name_space);

// Every way of leaving the picker goes through this. A picker of its own run asks the
// window to close, which ends the application's run; a resident picker hides the
// window, ready to be shown again.
class CloseAction {
 public:
  enum class Leaves { Run, Resident };

  explicit CloseAction(GtkWindow* window, Leaves leaves = Leaves::Run)
      : window_(tesk::GObjectPtr<GtkWindow>::ref(window)), leaves_(leaves) {}
  void operator()() const {
    if (leaves_ == Leaves::Resident) {
      gtk_widget_set_visible(GTK_WIDGET(window_.get()), FALSE);
    } else {
      gtk_window_close(window_.get());
    }
  }

 private:
  tesk::GObjectPtr<GtkWindow> window_;
  Leaves leaves_;
};
using SharedCloseAction = std::shared_ptr<const CloseAction>;

}  // namespace teskpick
