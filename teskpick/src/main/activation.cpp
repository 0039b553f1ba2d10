#include "activation.hpp"

#include "overlay_window.hpp"
#include "panel.hpp"
#include "panel_stylesheet.hpp"
#include "theme_install.hpp"

namespace teskpick {

void activate(GtkApplication* application, const ActivationState& state) {
  tesk::install_theme();
  tesk::set_app_stylesheet(current_panel_stylesheet);
  tesk::apply_app_stylesheet();
  tesk::watch_app_stylesheet();
  GtkWindow* window = create_overlay_window(application, "teskpick");
  Panel panel = build_panel(state.entries);
  gtk_widget_set_halign(panel.box, GTK_ALIGN_CENTER);
  gtk_widget_set_valign(panel.box, GTK_ALIGN_CENTER);
  gtk_window_set_child(window, panel.box);
  auto close = std::make_shared<const CloseAction>(window);
  (void)close;
  gtk_window_present(window);
  gtk_widget_grab_focus(GTK_WIDGET(panel.search));
}

}  // namespace teskpick
