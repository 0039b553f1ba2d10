// teskpick-paste-driver: the keyboard paster on its own, as the picker uses it. It opens
// the paster, shows an overlay that takes the keyboard as the panel does, hides it again,
// waits for the keyboard to leave and types the chord. What it found goes to standard
// output, a line each:
//
//   can_type yes|no
//   lists_toplevels yes|no
//   target APP-ID|none
//   focused yes|no        (the overlay had the keyboard before it was hidden)
//   left yes|no
//   typed ok|unavailable|still-focused|failed
//
//   teskpick-paste-driver [--shift] [--keep-shown | --destroy]
//
// With --keep-shown the overlay stays, with the keyboard, while the paster waits; with
// --destroy it is destroyed instead of hidden, as a picker of its own run closes it.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "overlay_window.hpp"
#include "paste_keyboard.hpp"

namespace {

constexpr std::chrono::milliseconds kLeaveLimit{2000};
// How long the overlay may take to get the keyboard before it is hidden all the same.
constexpr int kFocusPolls = 150;  // of 20 ms

struct Driver {
  teskpick::PasteChord chord;
  bool keep_shown = false;
  bool destroy = false;
  std::unique_ptr<teskpick::KeyboardPaster> paster;
  GtkApplication* application = nullptr;
  GtkWindow* window = nullptr;
  int polls = 0;
};

void say(const std::string& line) {
  std::puts(line.c_str());
  std::fflush(stdout);
}

const char* yes_no(bool value) { return value ? "yes" : "no"; }

const char* outcome(const std::expected<void, teskpick::KeyboardPasteError>& typed) {
  if (typed) return "ok";
  switch (typed.error()) {
    case teskpick::KeyboardPasteError::Unavailable:
      return "unavailable";
    case teskpick::KeyboardPasteError::StillFocused:
      return "still-focused";
    case teskpick::KeyboardPasteError::Failed:
      return "failed";
  }
  return "failed";
}

gboolean paste(gpointer data) {
  auto* driver = static_cast<Driver*>(data);
  say(std::string("left ") + yes_no(driver->paster->wait_for_leave(kLeaveLimit)));
  say(std::string("typed ") + outcome(driver->paster->type_chord(driver->chord)));
  driver->paster.reset();
  g_application_quit(G_APPLICATION(driver->application));
  return G_SOURCE_REMOVE;
}

gboolean hide_when_focused(gpointer data) {
  auto* driver = static_cast<Driver*>(data);
  const bool focused = gtk_window_is_active(driver->window);
  if (!focused && ++driver->polls < kFocusPolls) return G_SOURCE_CONTINUE;
  say(std::string("focused ") + yes_no(focused));
  if (driver->destroy) {
    gtk_window_destroy(driver->window);
  } else if (!driver->keep_shown) {
    gtk_widget_set_visible(GTK_WIDGET(driver->window), FALSE);
  }
  g_idle_add(paste, driver);
  return G_SOURCE_REMOVE;
}

void on_activate(GtkApplication* application, gpointer data) {
  auto* driver = static_cast<Driver*>(data);
  driver->paster = teskpick::KeyboardPaster::open(gdk_display_get_default());
  if (!driver->paster) {
    say("no paster");
    return;
  }
  say(std::string("can_type ") + yes_no(driver->paster->can_type()));
  say(std::string("lists_toplevels ") + yes_no(driver->paster->lists_toplevels()));
  say("target " + driver->paster->target_app_id().value_or("none"));

  driver->window = teskpick::create_overlay_window(application, "teskpick-paste-driver");
  GtkWidget* field = gtk_entry_new();
  gtk_widget_set_halign(field, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(field, GTK_ALIGN_CENTER);
  gtk_window_set_child(driver->window, field);
  gtk_window_present(driver->window);
  gtk_widget_grab_focus(field);
  g_timeout_add(20, hide_when_focused, driver);
}

}  // namespace

int main(int argc, char** argv) {
  Driver driver;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--shift") == 0) driver.chord.shift = true;
    if (std::strcmp(argv[i], "--keep-shown") == 0) driver.keep_shown = true;
    if (std::strcmp(argv[i], "--destroy") == 0) driver.destroy = true;
  }
  driver.application =
      gtk_application_new("com.teskworks.teskpick.PasteDriver", G_APPLICATION_NON_UNIQUE);
  g_signal_connect(driver.application, "activate", G_CALLBACK(on_activate), &driver);
  char* no_arguments[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(driver.application), 1, no_arguments);
  driver.paster.reset();
  g_object_unref(driver.application);
  return status;
}
