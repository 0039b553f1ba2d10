#include "activation.hpp"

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
                          const PanelPlacement& placement, CloseAction::Leaves leaves) {
  GtkWindow* window = create_overlay_window(application, "teskpick");
  Panel panel = build_panel(history.entries, history.pinned, placement);
  gtk_window_set_child(window, panel.box);
  connect_picker_handlers(window, panel, std::make_shared<const CloseAction>(window, leaves));
  return {window, panel};
}

void activate(GtkApplication* application, const ActivationState& state) {
  install_stylesheets();
  // Both queries are always made, in this order.
  const auto window_below = active_window();
  const auto monitor = focused_monitor();
  const PickerWindow picker = build_picker(
      application, state.history, place_panel(window_below, monitor), CloseAction::Leaves::Run);
  show_recording_paused(picker.panel, recording_paused_now());
  if (state.screenshot) start_screenshot(picker.window, *state.screenshot);
  gtk_window_present(picker.window);
  gtk_widget_grab_focus(GTK_WIDGET(picker.panel.search));
  load_thumbnails_after_first_frame(picker.window);
}

}  // namespace teskpick
