// teskpick-paste-target: the window a test pastes into. One text field, focused; every
// key press, every change of the field's text, and every image pasted with Ctrl+V or
// Ctrl+Shift+V goes to a log, a line each, flushed at once, so a test can read what the
// window received as it happens. Prints "ready" once its window is shown and active.
//
//   teskpick-paste-target --app-id ID --log FILE
//
// Ctrl+Shift+V pastes text too, as terminals do.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Target {
  std::FILE* log = nullptr;
  GtkWidget* field = nullptr;
  bool ready = false;
};

void log_line(const Target& target, const std::string& line) {
  std::fputs((line + "\n").c_str(), target.log);
  std::fflush(target.log);
}

std::string describe_key(guint keyval, GdkModifierType state) {
  const char* name = gdk_keyval_name(gdk_keyval_to_lower(keyval));
  std::string line = std::string("key ") + (name != nullptr ? name : "(unnamed)");
  if ((state & GDK_CONTROL_MASK) != 0) line += " ctrl";
  if ((state & GDK_SHIFT_MASK) != 0) line += " shift";
  if ((state & GDK_ALT_MASK) != 0) line += " alt";
  if ((state & GDK_SUPER_MASK) != 0) line += " super";
  return line;
}

void on_texture(GObject* clipboard, GAsyncResult* result, gpointer data) {
  const auto* target = static_cast<const Target*>(data);
  GError* error = nullptr;
  GdkTexture* texture = gdk_clipboard_read_texture_finish(GDK_CLIPBOARD(clipboard), result, &error);
  if (texture == nullptr) {
    log_line(*target, std::string("image unreadable: ") + (error ? error->message : "?"));
    g_clear_error(&error);
    return;
  }
  log_line(*target, "image " + std::to_string(gdk_texture_get_width(texture)) + "x" +
                        std::to_string(gdk_texture_get_height(texture)));
  g_object_unref(texture);
}

gboolean on_key(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
  auto* target = static_cast<Target*>(data);
  log_line(*target, describe_key(keyval, state));
  const bool paste_key =
      gdk_keyval_to_lower(keyval) == GDK_KEY_v && (state & GDK_CONTROL_MASK) != 0;
  if (!paste_key) return GDK_EVENT_PROPAGATE;
  GdkClipboard* clipboard = gtk_widget_get_clipboard(target->field);
  if (gdk_content_formats_contain_mime_type(gdk_clipboard_get_formats(clipboard), "image/png")) {
    gdk_clipboard_read_texture_async(clipboard, nullptr, on_texture, target);
  }
  // The field pastes Ctrl+V itself; Ctrl+Shift+V is a terminal's paste.
  if ((state & GDK_SHIFT_MASK) != 0) {
    g_signal_emit_by_name(gtk_editable_get_delegate(GTK_EDITABLE(target->field)),
                          "paste-clipboard");
    return GDK_EVENT_STOP;
  }
  return GDK_EVENT_PROPAGATE;
}

void on_changed(GtkEditable* field, gpointer data) {
  log_line(*static_cast<Target*>(data), std::string("text ") + gtk_editable_get_text(field));
}

void on_active(GObject* window, GParamSpec*, gpointer data) {
  auto* target = static_cast<Target*>(data);
  if (target->ready || !gtk_window_is_active(GTK_WINDOW(window))) return;
  target->ready = true;
  std::puts("ready");
  std::fflush(stdout);
}

void on_activate(GtkApplication* application, gpointer data) {
  auto* target = static_cast<Target*>(data);
  GtkWidget* window = gtk_application_window_new(application);
  gtk_window_set_title(GTK_WINDOW(window), "paste target");
  target->field = gtk_entry_new();
  gtk_window_set_child(GTK_WINDOW(window), target->field);
  g_signal_connect(target->field, "changed", G_CALLBACK(on_changed), target);

  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), target);
  gtk_widget_add_controller(window, keys);

  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), target);
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(target->field);
}

}  // namespace

int main(int argc, char** argv) {
  std::string app_id;
  std::string log_path;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--app-id") == 0) {
      app_id = argv[i + 1];
    } else if (std::strcmp(argv[i], "--log") == 0) {
      log_path = argv[i + 1];
    }
  }
  if (app_id.empty() || log_path.empty()) {
    std::fputs("usage: teskpick-paste-target --app-id ID --log FILE\n", stderr);
    return 2;
  }
  Target target;
  target.log = std::fopen(log_path.c_str(), "a");
  if (target.log == nullptr) {
    std::perror(log_path.c_str());
    return 1;
  }
  // GTK names the window after the program where the application has no id, or is not
  // on a session bus; terminals' app ids ("foot", "kitty") are no valid application ids.
  g_set_prgname(app_id.c_str());
  const bool valid = g_application_id_is_valid(app_id.c_str());
  GtkApplication* application =
      gtk_application_new(valid ? app_id.c_str() : nullptr, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(application, "activate", G_CALLBACK(on_activate), &target);
  char* no_arguments[] = {argv[0], nullptr};
  const int status = g_application_run(G_APPLICATION(application), 1, no_arguments);
  g_object_unref(application);
  std::fclose(target.log);
  return status;
}
