#include "panel.hpp"

#include <ctime>

#include "gobject_ptr.hpp"
#include "row_text.hpp"
#include "thumbnail_loader.hpp"

namespace teskpick {
namespace {

constexpr const char* kEntryKey = "entry";
constexpr const char* kDeletedKey = "teskpick-deleted";
constexpr const char* kAgeKey = "teskpick-age";          // the row's age label
constexpr const char* kPreviewKey = "teskpick-preview";  // a text row's preview label
constexpr const char* kPinKey = "teskpick-pin";          // the row's pin mark
constexpr const char* kSaidKey = "teskpick-said";        // the row's accessible label
constexpr const char* kKindKey = "teskpick-kind";        // the row's RowKind

// The search entry's placeholder ends in an ellipsis; its words alone name the entry for
// a screen reader, which has nothing else to go by once text is typed.
constexpr const char* kSearchWords = "Search clipboard";

std::int64_t unix_now() {
  const std::time_t now = std::time(nullptr);
  return now < 0 ? 0 : static_cast<std::int64_t>(now);
}

GtkWidget* label_with_class(const char* text, const char* css_class) {
  GtkWidget* label = gtk_label_new(text);
  gtk_widget_add_css_class(label, css_class);
  return label;
}

GtkWidget* thumbnail(const ClipEntry& entry) {
  GtkWidget* picture = gtk_picture_new();
  gtk_widget_add_css_class(picture, "clip-thumbnail");
  // A path with a NUL byte cannot name a file: it gets the empty picture.
  if (entry.image_path && entry.image_path->find('\0') == std::string::npos) {
    gtk_picture_set_can_shrink(GTK_PICTURE(picture), TRUE);
    gtk_picture_set_content_fit(GTK_PICTURE(picture), GTK_CONTENT_FIT_CONTAIN);
    // The picture fills in once the thumbnail is ready, after the first frame.
    load_thumbnail_async(GTK_PICTURE(picture), *entry.image_path);
  }
  return picture;
}

// Small and dim, as an entry's age is; hidden until a showing finds the recorder paused.
GtkWidget* recording_paused_line() {
  GtkWidget* line = gtk_label_new("Recording paused");
  gtk_widget_add_css_class(line, "clip-meta");
  gtk_widget_set_halign(line, GTK_ALIGN_START);
  gtk_widget_set_margin_start(line, 16);
  gtk_widget_set_margin_bottom(line, 4);
  gtk_widget_set_visible(line, FALSE);
  return line;
}

GtkWidget* chips_row(std::array<GtkButton*, 4>& chips) {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_add_css_class(row, "chips-row");
  const char* labels[] = {"All", "Text", "Images", "Pinned"};
  for (std::size_t i = 0; i < chips.size(); ++i) {
    // Plain buttons, styled as chips, yet for a screen reader the toggles they act as: one
    // of them is pressed at a time. The role can only be given at construction.
    GtkWidget* chip =
        GTK_WIDGET(g_object_new(GTK_TYPE_BUTTON, "accessible-role",
                                GTK_ACCESSIBLE_ROLE_TOGGLE_BUTTON, "label", labels[i], nullptr));
    gtk_widget_add_css_class(chip, "chip");
    chips[i] = GTK_BUTTON(chip);
    set_chip_active(chips[i], i == 0);
  }
  for (GtkButton* chip : chips) gtk_box_append(GTK_BOX(row), GTK_WIDGET(chip));
  return row;
}

void set_row_entry(GtkListBoxRow* row, ClipEntry entry) {
  g_object_set_data_full(G_OBJECT(row), kEntryKey, new ClipEntry(std::move(entry)),
                         [](gpointer data) { delete static_cast<ClipEntry*>(data); });
}

std::vector<GtkListBoxRow*> rows_of(GtkListBox* list) {
  std::vector<GtkListBoxRow*> rows;
  for (int i = 0; GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, i); ++i) {
    rows.push_back(row);
  }
  return rows;
}

// A symbolic icon takes the colour of the text around it, so the pin reads like the
// row's own words, selected or not.
GtkWidget* pin_mark(bool pinned) {
  GtkWidget* pin = gtk_image_new_from_icon_name("view-pin-symbolic");
  gtk_widget_add_css_class(pin, "clip-pin");
  gtk_widget_set_visible(pin, pinned);
  return pin;
}

// What a screen reader says of the row, made of the words the row shows now: called
// whenever its age or its pin changes.
void update_row_label(GtkListBoxRow* row) {
  const ClipEntry* entry = row_entry(row);
  auto* age = static_cast<GtkLabel*>(g_object_get_data(G_OBJECT(row), kAgeKey));
  if (entry == nullptr || age == nullptr) return;
  auto* preview = static_cast<GtkLabel*>(g_object_get_data(G_OBJECT(row), kPreviewKey));
  const auto kind =
      static_cast<RowKind>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(row), kKindKey)));
  const std::string label = row_label(kind, preview != nullptr ? gtk_label_get_text(preview) : "",
                                      gtk_label_get_text(age), row_is_pinned(row));
  // Unchanged, as at most showings of a resident picker, it is not set again.
  const auto* said = static_cast<const char*>(g_object_get_data(G_OBJECT(row), kSaidKey));
  if (said != nullptr && label == said) return;
  gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                 -1);
  g_object_set_data_full(G_OBJECT(row), kSaidKey, g_strdup(label.c_str()), g_free);
}

// Setting a label's text lays it out again and resizes the list, even to the same text:
// a resident picker's rows mostly show the same age as at the last showing.
void set_text_if_changed(GtkLabel* label, const std::string& text) {
  if (text != gtk_label_get_text(label)) gtk_label_set_text(label, text.c_str());
}

// A kept row shows its entry (perhaps copied again since, under the new id and at the
// new timestamp of `listed`) as a new row would: its age as of now, its pin, and nothing
// left of a delete. Only the id and the timestamp change of the entry it carries: the
// rest, content and all, is the same. Delete and the formats of a paste go by the id,
// and a copy's old id names no row.
void renew_row(GtkListBoxRow* row, const ClipEntry& listed, bool pinned) {
  const std::int64_t timestamp = listed.timestamp;
  if (auto* entry = static_cast<ClipEntry*>(g_object_get_data(G_OBJECT(row), kEntryKey))) {
    entry->id = listed.id;
    entry->timestamp = timestamp;
  }
  g_object_set_data(G_OBJECT(row), kDeletedKey, nullptr);
  auto* age = static_cast<GtkLabel*>(g_object_get_data(G_OBJECT(row), kAgeKey));
  if (age != nullptr) set_text_if_changed(age, age_text(timestamp, unix_now()));
  set_row_pinned(row, pinned);  // the label too, with the new age
}

// Puts `wanted` at the list's positions in order, moving or inserting only the rows
// that are not already in place: a new entry on top is one insert.
void arrange_rows(GtkListBox* list, const std::vector<GtkListBoxRow*>& wanted) {
  for (std::size_t at = 0; at < wanted.size(); ++at) {
    GtkListBoxRow* row = wanted[at];
    if (gtk_list_box_get_row_at_index(list, static_cast<int>(at)) == row) continue;
    tesk::GObjectPtr<GtkListBoxRow> held;  // a row moved is kept alive between the two
    if (gtk_widget_get_parent(GTK_WIDGET(row)) != nullptr) {
      held = tesk::GObjectPtr<GtkListBoxRow>::ref(row);
      gtk_list_box_remove(list, GTK_WIDGET(row));
    }
    gtk_list_box_insert(list, GTK_WIDGET(row), static_cast<int>(at));
  }
}

}  // namespace

void place_panel_box(GtkWidget* box, const PanelPlacement& placement) {
  if (placement.align == PanelAlign::Center) {
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(box, 0);
    gtk_widget_set_margin_start(box, 0);
    return;
  }
  gtk_widget_set_halign(box, GTK_ALIGN_START);
  gtk_widget_set_valign(box, GTK_ALIGN_START);
  gtk_widget_set_margin_top(box, placement.margin_top);
  gtk_widget_set_margin_start(box, placement.margin_start);
}

std::vector<const ClipEntry*> shown_entries(GtkListBox* list) {
  std::vector<const ClipEntry*> shown;
  for (GtkListBoxRow* row : rows_of(list)) shown.push_back(row_entry(row));
  return shown;
}

void refresh_rows(GtkListBox* list, std::vector<ListedEntry> entries, const PinnedHashes& pinned) {
  const std::vector<GtkListBoxRow*> shown_rows = rows_of(list);
  std::vector<bool> kept(shown_rows.size(), false);
  std::vector<GtkListBoxRow*> wanted;
  for (auto& [entry, held] : entries) {
    const bool is_pinned = pinned.contains(entry.content_hash);
    if (held && *held < shown_rows.size() && !kept[*held]) {
      kept[*held] = true;
      renew_row(shown_rows[*held], entry, is_pinned);
      wanted.push_back(shown_rows[*held]);
    } else if (!held) {
      wanted.push_back(build_row(std::move(entry), is_pinned));
    }
  }
  for (std::size_t i = 0; i < shown_rows.size(); ++i) {
    if (!kept[i]) gtk_list_box_remove(list, GTK_WIDGET(shown_rows[i]));
  }
  arrange_rows(list, wanted);
}

GtkListBoxRow* build_row(ClipEntry entry, bool pinned) {
  GtkWidget* row = gtk_list_box_row_new();
  gtk_widget_add_css_class(row, "clip-row");
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_widget_set_valign(box, GTK_ALIGN_CENTER);

  const RowPreview shown = row_preview(entry);
  if (shown.kind == RowKind::Image) {
    gtk_box_append(GTK_BOX(box), thumbnail(entry));
    GtkWidget* label = label_with_class("image", "clip-meta");
    gtk_widget_set_hexpand(label, TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_append(GTK_BOX(box), label);
  } else {
    GtkWidget* preview = label_with_class(shown.text.c_str(), "clip-text-preview");
    gtk_widget_set_hexpand(preview, TRUE);
    gtk_label_set_xalign(GTK_LABEL(preview), 0);
    gtk_label_set_ellipsize(GTK_LABEL(preview), PANGO_ELLIPSIZE_END);
    gtk_label_set_single_line_mode(GTK_LABEL(preview), TRUE);
    gtk_box_append(GTK_BOX(box), preview);
    g_object_set_data(G_OBJECT(row), kPreviewKey, preview);
  }
  GtkWidget* age = label_with_class(age_text(entry.timestamp, unix_now()).c_str(), "clip-meta");
  gtk_label_set_xalign(GTK_LABEL(age), 1);
  gtk_box_append(GTK_BOX(box), age);
  GtkWidget* pin = pin_mark(pinned);
  gtk_box_append(GTK_BOX(box), pin);

  gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
  g_object_set_data(G_OBJECT(row), kAgeKey, age);  // children of the row: they live as long
  g_object_set_data(G_OBJECT(row), kPinKey, pin);
  g_object_set_data(G_OBJECT(row), kKindKey, GINT_TO_POINTER(static_cast<int>(shown.kind)));
  set_row_entry(GTK_LIST_BOX_ROW(row), std::move(entry));
  update_row_label(GTK_LIST_BOX_ROW(row));
  return GTK_LIST_BOX_ROW(row);
}

bool row_is_pinned(GtkListBoxRow* row) {
  auto* pin = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(row), kPinKey));
  return pin != nullptr && gtk_widget_get_visible(pin);
}

void set_row_pinned(GtkListBoxRow* row, bool pinned) {
  auto* pin = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(row), kPinKey));
  if (pin != nullptr) gtk_widget_set_visible(pin, pinned);
  update_row_label(row);
}

void set_chip_active(GtkButton* chip, bool active) {
  if (active) {
    gtk_widget_add_css_class(GTK_WIDGET(chip), "active");
  } else {
    gtk_widget_remove_css_class(GTK_WIDGET(chip), "active");
  }
  gtk_accessible_update_state(GTK_ACCESSIBLE(chip), GTK_ACCESSIBLE_STATE_PRESSED,
                              active ? GTK_ACCESSIBLE_TRISTATE_TRUE : GTK_ACCESSIBLE_TRISTATE_FALSE,
                              -1);
}

bool chip_is_active(GtkButton* chip) {
  return gtk_widget_has_css_class(GTK_WIDGET(chip), "active");
}

const ClipEntry* row_entry(GtkListBoxRow* row) {
  return static_cast<const ClipEntry*>(g_object_get_data(G_OBJECT(row), kEntryKey));
}

void mark_row_deleted(GtkListBoxRow* row) {
  g_object_set_data(G_OBJECT(row), kDeletedKey, GINT_TO_POINTER(1));
}

bool row_is_deleted(GtkListBoxRow* row) {
  return g_object_get_data(G_OBJECT(row), kDeletedKey) != nullptr;
}

void show_recording_paused(const Panel& panel, bool paused) {
  gtk_widget_set_visible(panel.recording_paused, paused);
}

Panel build_panel(const std::vector<ClipEntry>& entries, const PinnedHashes& pinned,
                  const PanelPlacement& placement) {
  Panel panel;
  panel.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_add_css_class(panel.box, "clip-panel");
  gtk_widget_set_size_request(panel.box, 520, -1);
  place_panel_box(panel.box, placement);

  GtkWidget* search = gtk_search_entry_new();
  const std::string placeholder = std::string(kSearchWords) + "\u2026";
  g_object_set(search, "placeholder-text", placeholder.c_str(), nullptr);
  gtk_accessible_update_property(GTK_ACCESSIBLE(search), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 kSearchWords, -1);
  gtk_box_append(GTK_BOX(panel.box), search);
  panel.search = GTK_SEARCH_ENTRY(search);

  gtk_box_append(GTK_BOX(panel.box), chips_row(panel.chips));
  panel.recording_paused = recording_paused_line();
  gtk_box_append(GTK_BOX(panel.box), panel.recording_paused);

  GtkWidget* scrolled = gtk_scrolled_window_new();
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), 480);
  gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
  GtkWidget* list = gtk_list_box_new();
  gtk_list_box_set_selection_mode(GTK_LIST_BOX(list), GTK_SELECTION_BROWSE);
  panel.list = GTK_LIST_BOX(list);

  for (const ClipEntry& entry : entries) {
    gtk_list_box_append(panel.list,
                        GTK_WIDGET(build_row(entry, pinned.contains(entry.content_hash))));
  }
  if (GtkListBoxRow* first = gtk_list_box_get_row_at_index(panel.list, 0)) {
    gtk_list_box_select_row(panel.list, first);
  }
  gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), list);
  gtk_box_append(GTK_BOX(panel.box), scrolled);
  return panel;
}

}  // namespace teskpick
