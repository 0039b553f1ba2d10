// The eager-list baseline of the first-frame benchmark: the least a GTK 4 program pays
// to show the picker's history as a list whose rows are all built up front. The floor's
// application set-up and layer-shell window, the newest 200 entries read from the same
// history.db, and one row per entry in a scrolling list box of the picker's height: an
// empty 48-pixel picture for an image entry (the picker's thumbnails also arrive after
// its first frame), a single-line label of the first line for a text entry. Nothing
// else: no stylesheet, no search entry, no chips, no age labels. The first row is selected
// and focused, so that Up and Down move the selection as the picker's keys do.
//
// With --resident it is the floor of the resident picker instead: the window and its
// rows are built once and realized but not shown, and each SIGUSR1 shows the window
// again (first row selected and focused) or hides it. Nothing is rebuilt between shows.
// The application is not unique then, as the resident picker's is not.
//
//     bench-eager-list [--resident]   (reads $XDG_DATA_HOME/teskpick/history.db)
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sqlite3.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "overlay_window.hpp"

namespace {

struct Row {
  bool image = false;
  std::string text;
};

std::vector<Row> read_history() {
  std::vector<Row> rows;
  const char* data = g_get_user_data_dir();
  const std::string path = std::string(data) + "/teskpick/history.db";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return rows;
  }
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, "SELECT mime_type, content FROM history ORDER BY timestamp DESC LIMIT 200",
                     -1, &statement, nullptr);
  while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
    const auto* mime = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    const auto* content = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
    Row row;
    row.image = mime != nullptr && g_str_has_prefix(mime, "image/");
    if (content != nullptr) {
      row.text = content;
      row.text = row.text.substr(0, row.text.find('\n'));
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return rows;
}

GtkWidget* row_child(const Row& row) {
  if (row.image) {
    GtkWidget* picture = gtk_picture_new();
    gtk_widget_set_size_request(picture, 48, 48);
    return picture;
  }
  GtkWidget* label = gtk_label_new(row.text.c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
  return label;
}

// The window built for the resident mode, hidden until the first SIGUSR1.
struct Resident {
  GtkWindow* window = nullptr;
  GtkListBox* list = nullptr;
};

// Up and Down move the selection from the first row, as in the picker.
void select_first(GtkListBox* list) {
  if (GtkListBoxRow* first = gtk_list_box_get_row_at_index(list, 0)) {
    gtk_list_box_select_row(list, first);
    gtk_widget_grab_focus(GTK_WIDGET(first));
  }
}

GtkWindow* build_window(GtkApplication* application, GtkListBox*& list_box) {
  GtkWindow* window = teskpick::create_overlay_window(application, "teskpick-eager-list");

  GtkWidget* list = gtk_list_box_new();
  for (const Row& row : read_history()) gtk_list_box_append(GTK_LIST_BOX(list), row_child(row));
  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), 480);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  gtk_widget_set_size_request(scrolled, 520, -1);
  gtk_widget_set_halign(scrolled, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(scrolled, GTK_ALIGN_CENTER);
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), list);
  gtk_window_set_child(window, scrolled);
  list_box = GTK_LIST_BOX(list);
  return window;
}

void activate(GtkApplication* application, gpointer) {
  GtkListBox* list = nullptr;
  GtkWindow* window = build_window(application, list);
  gtk_window_present(window);
  select_first(list);
}

void activate_resident(GtkApplication* application, gpointer data) {
  auto& resident = *static_cast<Resident*>(data);
  if (resident.window != nullptr) return;
  resident.window = build_window(application, resident.list);
  gtk_widget_realize(GTK_WIDGET(resident.window));
  // A hidden window must not let the application end.
  g_application_hold(G_APPLICATION(application));
}

gboolean on_toggle(gpointer data) {
  auto& resident = *static_cast<Resident*>(data);
  if (resident.window == nullptr) return G_SOURCE_CONTINUE;
  if (gtk_widget_get_visible(GTK_WIDGET(resident.window))) {
    gtk_widget_set_visible(GTK_WIDGET(resident.window), FALSE);
  } else {
    gtk_window_present(resident.window);
    select_first(resident.list);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main(int argc, char** argv) {
  const bool resident_mode = argc > 1 && std::strcmp(argv[1], "--resident") == 0;
  Resident resident;
  // First of all, so that no SIGUSR1 can end the program once its trace has begun.
  if (resident_mode) g_unix_signal_add(SIGUSR1, on_toggle, &resident);

  GtkApplication* application =
      gtk_application_new("com.teskworks.teskpick.eagerlist",
                          resident_mode ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS);
  if (resident_mode) {
    g_signal_connect(application, "activate", G_CALLBACK(activate_resident), &resident);
  } else {
    g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
  }
  // The toolkit does not know --resident.
  const int status = g_application_run(G_APPLICATION(application), resident_mode ? 1 : argc, argv);
  g_object_unref(application);
  return status;
}
