#include "overlay_window.hpp"

#include <gtk4-layer-shell.h>

namespace teskpick {

GtkWindow* create_overlay_window(GtkApplication* application, const char* name_space) {
  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(application));
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, name_space);
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_BOTTOM, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_RIGHT, TRUE);
  gtk_layer_set_exclusive_zone(window, 0);
  return window;
}

}  // namespace teskpick
