// teskpick-marked-copy: a GTK 4 password manager's copy, for the recorder's tests. A
// window that, on a key press, puts the text on the clipboard as text/plain;charset=utf-8
// with x-kde-passwordManagerHint "secret" beside it, as password managers mark a secret.
// GTK takes the clipboard only with the serial of an input event: focus alone gives it
// none, hence the key press.
//
// GTK, not this program, answers each request for a type, and hands its content provider
// only those it serves: on Wayland never a type without a '/', whose pipe it closes
// unwritten. Every type handed to the provider goes to the log, a line each, flushed
// before a byte of it is written, so that a test sees what a reader truly got out of
// GTK.
//
//   teskpick-marked-copy --log FILE --text TEXT
//
// Prints "ready" once its window is active, and "copied" once the compositor has the
// clipboard.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr const char* kText = "text/plain;charset=utf-8";
constexpr const char* kHint = "x-kde-passwordManagerHint";
constexpr std::string_view kSecret = "secret";

struct Marked {
  std::FILE* log = nullptr;
  std::string text;
  bool ready = false;
  bool copied = false;
};

void log_line(const Marked& marked, const char* line) {
  std::fprintf(marked.log, "%s\n", line);
  std::fflush(marked.log);
}

// The bytes served for a type; none for a type not offered.
std::optional<std::string_view> bytes_for(const Marked& marked, const char* mime_type) {
  if (std::strcmp(mime_type, kText) == 0) return marked.text;
  if (std::strcmp(mime_type, kHint) == 0) return kSecret;
  return std::nullopt;
}

struct MarkedContent {
  GdkContentProvider parent;
  const Marked* marked;
};

struct MarkedContentClass {
  GdkContentProviderClass parent_class;
};

G_DEFINE_FINAL_TYPE(MarkedContent, marked_content, GDK_TYPE_CONTENT_PROVIDER)

GdkContentFormats* marked_content_ref_formats(GdkContentProvider*) {
  const char* types[] = {kText, kHint};
  return gdk_content_formats_new(types, G_N_ELEMENTS(types));
}

void marked_content_written(GObject* stream, GAsyncResult* result, gpointer data) {
  GTask* task = G_TASK(data);
  GError* error = nullptr;
  if (g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, &error)) {
    g_task_return_boolean(task, TRUE);
  } else {
    g_task_return_error(task, error);
  }
  g_object_unref(task);
}

void marked_content_write_mime_type_async(GdkContentProvider* provider, const char* mime_type,
                                          GOutputStream* stream, int io_priority,
                                          GCancellable* cancellable, GAsyncReadyCallback callback,
                                          gpointer data) {
  const Marked& marked = *reinterpret_cast<MarkedContent*>(provider)->marked;
  log_line(marked, mime_type);
  GTask* task = g_task_new(provider, cancellable, callback, data);
  g_task_set_priority(task, io_priority);
  const auto bytes = bytes_for(marked, mime_type);
  if (!bytes) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED, "%s is not offered",
                            mime_type);
    g_object_unref(task);
    return;
  }
  // The bytes live as long as the program: the text in `marked`, the hint a constant.
  g_output_stream_write_all_async(stream, bytes->data(), bytes->size(), io_priority, cancellable,
                                  marked_content_written, task);
}

gboolean marked_content_write_mime_type_finish(GdkContentProvider*, GAsyncResult* result,
                                               GError** error) {
  return g_task_propagate_boolean(G_TASK(result), error);
}

void marked_content_class_init(MarkedContentClass* klass) {
  GdkContentProviderClass* provider = GDK_CONTENT_PROVIDER_CLASS(klass);
  provider->ref_formats = marked_content_ref_formats;
  provider->write_mime_type_async = marked_content_write_mime_type_async;
  provider->write_mime_type_finish = marked_content_write_mime_type_finish;
}

void marked_content_init(MarkedContent* content) { content->marked = nullptr; }

void say(const char* line) {
  std::puts(line);
  std::fflush(stdout);
}

gboolean on_key(GtkEventControllerKey* keys, guint, guint, GdkModifierType, gpointer data) {
  auto* marked = static_cast<Marked*>(data);
  if (marked->copied) return GDK_EVENT_STOP;
  auto* content = static_cast<MarkedContent*>(g_object_new(marked_content_get_type(), nullptr));
  content->marked = marked;
  GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(keys));
  const bool set =
      gdk_clipboard_set_content(gtk_widget_get_clipboard(window), GDK_CONTENT_PROVIDER(content));
  g_object_unref(content);
  if (!set) {
    std::fputs("teskpick-marked-copy: GTK refused the clipboard's content\n", stderr);
    return GDK_EVENT_STOP;
  }
  marked->copied = true;
  // Once the compositor has answered everything sent before, it holds the selection.
  gdk_display_sync(gtk_widget_get_display(window));
  say("copied");
  return GDK_EVENT_STOP;
}

void on_active(GObject* window, GParamSpec*, gpointer data) {
  auto* marked = static_cast<Marked*>(data);
  if (marked->ready || !gtk_window_is_active(GTK_WINDOW(window))) return;
  marked->ready = true;
  say("ready");
}

gboolean on_close(GtkWindow*, gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  const char* log_path = nullptr;
  const char* text = nullptr;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--log") == 0) {
      log_path = argv[i + 1];
    } else if (std::strcmp(argv[i], "--text") == 0) {
      text = argv[i + 1];
    }
  }
  if (log_path == nullptr || text == nullptr || argc != 5) {
    std::fputs("usage: teskpick-marked-copy --log FILE --text TEXT\n", stderr);
    return 2;
  }
  Marked marked;
  marked.text = text;
  marked.log = std::fopen(log_path, "a");
  if (marked.log == nullptr) {
    std::perror(log_path);
    return 1;
  }
  gtk_init();
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "marked copy");
  GtkEventController* keys = gtk_event_controller_key_new();
  g_signal_connect(keys, "key-pressed", G_CALLBACK(on_key), &marked);
  gtk_widget_add_controller(window, keys);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(on_active), &marked);
  g_signal_connect(window, "close-request", G_CALLBACK(on_close), loop);
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  std::fclose(marked.log);
  return 0;
}
