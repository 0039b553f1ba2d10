// The floor of the first-frame benchmark: the least a GTK 4 program can show on the
// picker's kind of surface. The same application set-up (unique, on the session bus)
// and the same layer-shell settings as the picker, and an empty window.
#include <gtk/gtk.h>
#include <gtk4-layer-shell.h>

namespace {

void activate(GtkApplication* application, gpointer) {
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(application));
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, "teskpick-floor");
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_BOTTOM, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_RIGHT, TRUE);
  gtk_layer_set_exclusive_zone(window, 0);
  gtk_window_present(window);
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
