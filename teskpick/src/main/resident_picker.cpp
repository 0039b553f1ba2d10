#include "resident_picker.hpp"

#include "hyprland_ipc.hpp"
#include "picker_handlers.hpp"
#include "theme_install.hpp"
#include "thumbnail_loader.hpp"

namespace teskpick {

namespace {

// Before the window exists, as at a picker's own start, so the panel is styled from its
// first layout on.
PickerWindow build_styled(GtkApplication* application) {
  install_stylesheets();
  return build_picker(application, read_history(), PanelPlacement{}, CloseAction::Leaves::Resident);
}

}  // namespace

ResidentPicker::ResidentPicker(GtkApplication* application) : picker_(build_styled(application)) {
  gtk_widget_realize(GTK_WIDGET(picker_.window));
  load_thumbnails_now(picker_.window);
}

void ResidentPicker::handle(ResidentRequest request) {
  switch (request) {
    case ResidentRequest::Toggle:
      if (shown()) {
        hide();
      } else {
        show();
      }
      break;
    case ResidentRequest::Show:
      show();
      break;
    case ResidentRequest::Hide:
      hide();
      break;
  }
}

bool ResidentPicker::shown() const { return gtk_widget_get_visible(GTK_WIDGET(picker_.window)); }

void ResidentPicker::show() {
  const History history = read_history();
  refresh_rows(picker_.panel.list, history.entries, history.pinned);
  // Both queries are always made, in this order, as at a picker's own start.
  const auto window_below = active_window();
  const auto monitor = focused_monitor();
  place_panel_box(picker_.panel.box, place_panel(window_below, monitor));
  tesk::refresh_stylesheets();
  reset_filter(picker_.panel);
  gtk_window_present(picker_.window);
  gtk_widget_grab_focus(GTK_WIDGET(picker_.panel.search));
}

void ResidentPicker::hide() { gtk_widget_set_visible(GTK_WIDGET(picker_.window), FALSE); }

}  // namespace teskpick
