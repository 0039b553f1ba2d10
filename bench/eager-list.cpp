// The eager-list baseline of the first-frame benchmark: the least a GTK 4 program pays
// to show the picker's history as a list whose rows are all built up front. The floor's
// application set-up and layer-shell window, the newest 200 entries read from the same
// history.db, and one row per entry in a scrolling list box of the picker's height: an
// empty 48-pixel picture for an image entry (the picker's thumbnails also arrive after
// its first frame), a single-line label of the first line for a text entry. Nothing
// else: no stylesheet, no search entry, no chips, no age labels. The first row is selected
// and focused, so that Up and Down move the selection as the picker's keys do.
//
//     bench-eager-list   (reads $XDG_DATA_HOME/teskpick/history.db)
#include <gtk/gtk.h>
#include <sqlite3.h>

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

void activate(GtkApplication* application, gpointer) {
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
  gtk_window_present(window);
  // Up and Down move the selection from the first row, as in the picker.
  if (GtkListBoxRow* first = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 0)) {
    gtk_list_box_select_row(GTK_LIST_BOX(list), first);
    gtk_widget_grab_focus(GTK_WIDGET(first));
  }
}

}  // namespace

int main(int argc, char** argv) {
  GtkApplication* application =
      gtk_application_new("com.teskworks.teskpick.eagerlist", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(application, "activate", G_CALLBACK(activate), nullptr);
  const int status = g_application_run(G_APPLICATION(application), argc, argv);
  g_object_unref(application);
  return status;
}
