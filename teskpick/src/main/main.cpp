#include <gtk/gtk.h>

#include "activation.hpp"
#include "gobject_ptr.hpp"
#include "history_store.hpp"

int main(int argc, char** argv) {
  teskpick::ActivationState state;
  if (auto store = teskpick::HistoryStore::open()) {
    if (auto entries = store->recent(200)) state.entries = std::move(*entries);
  }
  auto app = teskpick::GObjectPtr<GtkApplication>::adopt(
      gtk_application_new("com.teskworks.teskpick", G_APPLICATION_DEFAULT_FLAGS));
  teskpick::connect_signal<void(GtkApplication*)>(
      app.get(), "activate", [state = std::move(state)](GtkApplication* application) {
        teskpick::activate(application, state);
      });
  g_application_run(G_APPLICATION(app.get()), argc, argv);
  return 0;
}
