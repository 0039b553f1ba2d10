#include "resident_picker.hpp"

#include "hyprland_ipc.hpp"
#include "picker_handlers.hpp"
#include "recording_state.hpp"
#include "theme_install.hpp"
#include "thumbnail_loader.hpp"

namespace teskpick {

namespace {

// Often enough that the rows follow a released lock within a few frames; each attempt
// costs a failed open of the history and nothing else.
constexpr guint kReadAgainMs = 150;

// Before the window exists, as at a picker's own start, so the panel is styled from its
// first layout on. The rows come from the first reading, after.
PickerWindow build_styled(GtkApplication* application, PasteOptions paste) {
  install_stylesheets();
  return build_picker(application, History{}, PanelPlacement{}, CloseAction::Leaves::Resident,
                      std::move(paste));
}

}  // namespace

ResidentPicker::ResidentPicker(GtkApplication* application, PasteOptions paste)
    : picker_(build_styled(application, std::move(paste))) {
  // A locked history leaves the rows empty for now; the first showing reads it again.
  read_rows();
  gtk_widget_realize(GTK_WIDGET(picker_.window));
  load_thumbnails_now(picker_.window);
}

ResidentPicker::~ResidentPicker() { stop_reading_again(); }

void ResidentPicker::handle(const WakeRequest& request) {
  const bool paste = request.paste || picker_.picks->options.paste;
  switch (request.action) {
    case ResidentRequest::Toggle:
      if (shown()) {
        hide();
      } else {
        show(paste);
      }
      break;
    case ResidentRequest::Show:
      show(paste);
      break;
    case ResidentRequest::Hide:
      hide();
      break;
  }
}

bool ResidentPicker::shown() const { return gtk_widget_get_visible(GTK_WIDGET(picker_.window)); }

bool ResidentPicker::read_rows() {
  GtkListBox* list = picker_.panel.list;
  auto listing = read_listing_at_once(shown_entries(list));
  if (!listing && history_busy(listing.error())) return false;
  // Any other failure shows no rows, as it does to a picker of its own run. A refusal
  // comes again at every showing, and its line is worth saying only once.
  if (!listing && !refusal_said_) refusal_said_ = say_refusal(listing.error());
  Listing read = listing ? std::move(*listing) : Listing{};
  refresh_rows(list, std::move(read.entries), read.pinned);
  return true;
}

void ResidentPicker::show(bool paste) {
  const bool read = read_rows();
  // Both queries are always made, in this order, as at a picker's own start.
  const auto active_reply = active_window_reply();
  const auto window_below = active_reply.and_then(active_window_from_json);
  const auto monitor = focused_monitor();
  place_panel_box(picker_.panel.box, place_panel(window_below, monitor));
  tesk::refresh_stylesheets();
  reset_filter(picker_.panel);
  show_recording_paused(picker_.panel, recording_paused_now());
  note_paste_origin(*picker_.picks, gtk_widget_get_display(GTK_WIDGET(picker_.window)), paste,
                    active_reply);
  gtk_window_present(picker_.window);
  gtk_widget_grab_focus(GTK_WIDGET(picker_.panel.search));
  if (!read) read_again_soon();
}

void ResidentPicker::hide() {
  stop_reading_again();
  gtk_widget_set_visible(GTK_WIDGET(picker_.window), FALSE);
}

void ResidentPicker::read_again_soon() {
  if (read_again_ == 0) read_again_ = g_timeout_add(kReadAgainMs, on_read_again, this);
}

void ResidentPicker::stop_reading_again() {
  if (read_again_ != 0) g_source_remove(read_again_);
  read_again_ = 0;
}

gboolean ResidentPicker::on_read_again(gpointer self) {
  auto& picker = *static_cast<ResidentPicker*>(self);
  // Hidden meanwhile (Escape, a click outside, a pick): the next showing reads anyway.
  if (picker.shown()) {
    if (!picker.read_rows()) return G_SOURCE_CONTINUE;
    // What was typed and the chip chosen meanwhile stay.
    filter_again(picker.picker_.panel);
  }
  picker.read_again_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace teskpick
