// The floor of the first-frame benchmark: the least a GTK 4 program can show on the
// picker's kind of surface. The same application set-up (unique, on the session bus)
// and the same layer-shell settings as the picker, and an empty window.
#include <gtk/gtk.h>

#include "overlay_window.hpp"

namespace {

void activate(GtkApplication* application, gpointer) {
  gtk_window_present(teskpick::create_overlay_window(application, "teskpick-floor"));
}

}  // namespace

int main(int argc, char** argv) {
  GtkApplication* application =
      gtk_application_new("com.teskworks.teskpick.floor", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
  const int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  return status;
}
