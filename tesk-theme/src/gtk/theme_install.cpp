#include "theme_install.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>

#include "gobject_ptr.hpp"
#include "palette.hpp"
#include "text_file.hpp"
#include "theme_file.hpp"
#include "theme_stylesheet.hpp"

namespace tesk {
namespace {

// The main thread's slots. They are never emptied.
// A stylesheet installed for the display, with the text it was last given.
struct Installed {
  GObjectPtr<GtkCssProvider> provider;
  std::string text;
};

struct ThemeSlots {
  Installed theme;
  GObjectPtr<GFileMonitor> theme_watch;
  StylesheetGenerator app_generator;
  Installed app;
  GObjectPtr<GFileMonitor> app_watch;
};

ThemeSlots& slots() {
  // Intentionally never destroyed: providers and monitors stay registered until the
  // process ends, and unreferencing them during exit would race GTK's own teardown.
  thread_local ThemeSlots* state = new ThemeSlots();
  return *state;
}

// Loading a provider restyles every widget on the display, so the same text again is
// left as it is.
void install_css(std::string text, Installed& slot) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) {
    std::fprintf(stderr, "%s: no display\n", g_get_prgname() ? g_get_prgname() : "tesk");
    std::exit(1);
  }
  if (!slot.provider) {
    slot.provider = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_string(slot.provider.get(), text.c_str());
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(slot.provider.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  } else if (text != slot.text) {
    gtk_css_provider_load_from_string(slot.provider.get(), text.c_str());
  }
  slot.text = std::move(text);
}

struct WatchRecord {
  std::string theme_path;
  WatchCallback callback;
};

bool names_theme_file(GFile* file, const std::string& theme_path) {
  if (file == nullptr) return false;
  GFreePtr<> path(g_file_get_path(file));
  return path && same_path(path.get(), theme_path);
}

void on_directory_changed(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent,
                          gpointer data) {
  const auto* record = static_cast<const WatchRecord*>(data);
  if (names_theme_file(file, record->theme_path) || names_theme_file(other, record->theme_path)) {
    record->callback();
  }
}

}  // namespace

void apply_theme() {
  const auto text = read_utf8_file(theme_file_path());
  install_css(text ? *text : theme_stylesheet(load_palette()), slots().theme);
}

GFileMonitor* watch_theme_file(WatchCallback callback) {
  const std::string theme_path = theme_file_path();
  GFreePtr<> directory(g_path_get_dirname(theme_path.c_str()));
  g_mkdir_with_parents(directory.get(), 0777);  // failure ignored: the monitor may still work

  const auto folder = GObjectPtr<GFile>::adopt(g_file_new_for_path(directory.get()));
  GError* error = nullptr;
  GFileMonitor* monitor =
      g_file_monitor_directory(folder.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, &error);
  if (monitor == nullptr) {
    g_clear_error(&error);
    return nullptr;
  }
  g_signal_connect_data(
      monitor, "changed", G_CALLBACK(on_directory_changed), new WatchRecord{theme_path, callback},
      [](gpointer data, GClosure*) { delete static_cast<WatchRecord*>(data); }, GConnectFlags{});
  return monitor;
}

void install_theme() {
  apply_theme();
  if (!slots().theme_watch) {
    slots().theme_watch = GObjectPtr<GFileMonitor>::adopt(watch_theme_file(apply_theme));
  }
}

void set_app_stylesheet(StylesheetGenerator generator) {
  slots().app_generator = std::move(generator);
}

void apply_app_stylesheet() {
  if (!slots().app_generator) return;
  install_css(slots().app_generator(), slots().app);
}

void watch_app_stylesheet() {
  if (!slots().app_watch) {
    slots().app_watch = GObjectPtr<GFileMonitor>::adopt(watch_theme_file(apply_app_stylesheet));
  }
}

void refresh_stylesheets() {
  apply_theme();
  apply_app_stylesheet();
}

}  // namespace tesk
