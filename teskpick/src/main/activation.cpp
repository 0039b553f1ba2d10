#include "activation.hpp"

#include "hyprland_ipc.hpp"
#include "overlay_window.hpp"
#include "panel.hpp"
#include "panel_stylesheet.hpp"
#include "picker_handlers.hpp"
#include "screenshot_mode.hpp"
#include "theme_install.hpp"
#include "thumbnail_loader.hpp"

namespace teskpick {

void activate(GtkApplication* application, const ActivationState& state) {
  tesk::install_theme();
  tesk::set_app_stylesheet(current_panel_stylesheet);
  tesk::apply_app_stylesheet();
  tesk::watch_app_stylesheet();
  GtkWindow* window = create_overlay_window(application, "teskpick");
  // Both queries are always made, in this order.
  const auto window_below = active_window();
  const auto monitor = focused_monitor();
  Panel panel = build_panel(state.entries, place_panel(window_below, monitor));
  gtk_window_set_child(window, panel.box);
  connect_picker_handlers(window, panel, std::make_shared<const CloseAction>(window));
  if (state.screenshot) start_screenshot(window, *state.screenshot);
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(panel.search));
  load_thumbnails_after_first_frame(window);
}

}  // namespace teskpick
