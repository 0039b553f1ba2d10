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
  // thumbnails, the entries' texts).
  ResidentPicker(GtkApplication* application, PasteOptions paste);
  ~ResidentPicker();
  ResidentPicker(const ResidentPicker&) = delete;
  ResidentPicker& operator=(const ResidentPicker&) = delete;

  // A showing pastes with Return and a click when the request says `paste`, or the
  // resident was started with --paste.
  void handle(const WakeRequest& request);
  bool shown() const;
  // The present, as a fresh picker would draw it: the entries read again (rows of
  // entries held already kept, with their thumbnails, and only new entries read whole),
  // ages as of now, the placement asked of the compositor again, the stylesheets as they
  // are now, an empty query, the All chip, the first row selected and the keyboard
  // taken. A history that another program holds locked holds up nothing: the panel
  // shows the rows of the last reading, and the rows follow once a reading succeeds.
  void show(bool paste);
  void hide();

 private:
  // Shows the history as it is now in the rows; false, the rows left as they are, while
  // another program holds it locked. A history refused as not private shows no rows, and
  // says why on the first showing alone.
  bool read_rows();
  // Reads the locked history again every little while, as long as the panel is shown.
  void read_again_soon();
  void stop_reading_again();
  static gboolean on_read_again(gpointer self);

  PickerWindow picker_;
  guint read_again_ = 0;  // the timer of read_again_soon(), while it runs
  bool refusal_said_ = false;
};

}  // namespace teskpick
