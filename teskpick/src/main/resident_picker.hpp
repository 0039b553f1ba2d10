// The resident picker's window and what it is asked to do with it.
#pragma once

#include <gtk/gtk.h>

#include "activation.hpp"
#include "resident_address.hpp"

namespace teskpick {

class ResidentPicker {
 public:
  // Builds the picker, hidden, for the history as it is now, and makes ready what its
  // first showing would otherwise pay for (the window's surface and renderer, the
  // thumbnails).
  explicit ResidentPicker(GtkApplication* application);

  void handle(ResidentRequest request);
  bool shown() const;
  // The present, as a fresh picker would draw it: the entries read again (rows
  // of unchanged entries kept, with their thumbnails), ages as of now, the placement
  // asked of the compositor again, the stylesheets as they are now, an empty query, the
  // All chip, the first row selected and the keyboard taken.
  void show();
  void hide();

 private:
  PickerWindow picker_;
};

}  // namespace teskpick
