#include <gtk/gtk.h>

#include "history_store.hpp"

int main(int argc, char** argv) {
  auto store = teskpick::HistoryStore::open();
  (void)store;
  GtkApplication* app = gtk_application_new("com.teskworks.teskpick", G_APPLICATION_DEFAULT_FLAGS);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
