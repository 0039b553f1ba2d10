#include "activation.hpp"

#include <memory>

#include "gobject_ptr.hpp"
#include "hyprland_ipc.hpp"
#include "panel_stylesheet.hpp"
#include "picker_handlers.hpp"
#include "recording_state.hpp"
#include "screenshot_mode.hpp"
#include "theme_install.hpp"
#include "thumbnail_loader.hpp"

namespace teskpick {
void install_stylesheets() {
  tesk::install_theme();
  tesk::set_app_stylesheet(current_panel_stylesheet);
  tesk::apply_app_stylesheet();
  tesk::watch_app_stylesheet();
}

PickerWindow build_picker(GtkApplication* application, const History& history,
                          const PanelPlacement& placement, CloseAction::Leaves leaves,
                          PasteOptions paste) {
  GtkWindow* window = create_overlay_window(application, "teskpick");
  Panel panel = build_panel(history.entries, history.pinned, placement);
  gtk_window_set_child(window, panel.box);
  auto picks = std::make_shared<PickState>();
  picks->options = std::move(paste);
  // Hidden, the panel lets go of what it noted for a paste (a paste under way holds its
  // own): the compositor's toplevel list, left unread on the paster's queue while a
  // resident picker waits hidden, would only pile up there.
  tesk::connect_signal<void(GtkWidget*)>(GTK_WIDGET(window), "hide",
                                         [weak = std::weak_ptr<PickState>(picks)](GtkWidget*) {
                                           if (const auto state = weak.lock()) {
                                             state->keyboard.reset();
                                           }
                                         });
  connect_picker_handlers(window, panel, std::make_shared<const CloseAction>(window, leaves),
                          picks);
  return {window, panel, picks};
}

void activate(GtkApplication* application, const ActivationState& state) {
  install_stylesheets();
  // Both queries are always made, in this order. The active window's reply also names
  // the window a paste goes to.
  const auto active_reply = active_window_reply();
  const auto window_below = active_reply.and_then(active_window_from_json);
  const auto monitor = focused_monitor();
  const PickerWindow picker =
      build_picker(application, state.history, place_panel(window_below, monitor),
                   CloseAction::Leaves::Run, state.paste);
  show_recording_paused(picker.panel, recording_paused_now());
  if (state.screenshot) {
    start_screenshot(picker.window, *state.screenshot);
  } else {
    note_paste_origin(*picker.picks, gtk_widget_get_display(GTK_WIDGET(picker.window)),
                      state.paste.paste, active_reply);
  }
  gtk_window_present(picker.window);
  gtk_widget_grab_focus(GTK_WIDGET(picker.panel.search));
  load_thumbnails_after_first_frame(picker.window);
}

}  // namespace teskpick
