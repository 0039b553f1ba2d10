// The shared and the program's stylesheets follow the theme file while the program
// runs: written, deleted or renamed over, both reload; other files change nothing.
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "headless_compositor.hpp"
#include "theme_file.hpp"
#include "theme_install.hpp"

namespace {

using namespace std::chrono_literals;

int app_stylesheet_runs = 0;

std::string app_stylesheet() {
  ++app_stylesheet_runs;
  return ".app-probe { color: #0000ff; }";
}

// Runs the main loop until `done` holds or the time is up.
template <typename Predicate>
bool spin_until(Predicate done, std::chrono::milliseconds limit = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

std::string colour_of(GtkWidget* widget) {
  GdkRGBA colour{};
  gtk_widget_get_color(widget, &colour);
  char text[16];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", static_cast<int>(colour.red * 255 + 0.5),
                static_cast<int>(colour.green * 255 + 0.5),
                static_cast<int>(colour.blue * 255 + 0.5));
  return text;
}

// Labels only restyle inside a shown window.
GtkWidget* shown_label(const char* css_class) {
  GtkWidget* window = gtk_window_new();
  GtkWidget* label = gtk_label_new(css_class);
  gtk_widget_add_css_class(label, css_class);
  gtk_window_set_child(GTK_WINDOW(window), label);
  gtk_window_present(GTK_WINDOW(window));
  return label;
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::trunc) << text;
}

class ThemeReloadTest : public testing_support::CompositorTest {};

TEST_F(ThemeReloadTest, BothStylesheetsFollowTheThemeFile) {
  ASSERT_TRUE(gtk_init_check());
  const std::string theme = tesk::theme_file_path();
  std::filesystem::create_directories(std::filesystem::path(theme).parent_path());
  write_file(theme, ".probe { color: #ff0000; }");

  tesk::install_theme();
  tesk::set_app_stylesheet(app_stylesheet);
  tesk::apply_app_stylesheet();
  tesk::watch_app_stylesheet();
  // Entry points run again add no second watch or provider.
  tesk::install_theme();
  tesk::watch_app_stylesheet();

  GtkWidget* probe = shown_label("probe");
  GtkWidget* app_probe = shown_label("app-probe");
  EXPECT_EQ(colour_of(probe), "#ff0000");
  EXPECT_EQ(colour_of(app_probe), "#0000ff");
  EXPECT_EQ(app_stylesheet_runs, 1);

  // Written in place.
  write_file(theme, ".probe { color: #00ff00; }");
  EXPECT_TRUE(spin_until([&] { return colour_of(probe) == "#00ff00"; }));
  EXPECT_TRUE(spin_until([&] { return app_stylesheet_runs > 1; }));

  // Another file in the same directory reloads nothing.
  spin_until([] { return false; }, 300ms);  // let the write's events settle
  int runs = app_stylesheet_runs;
  write_file(std::filesystem::path(theme).parent_path() / "other.css", "x");
  spin_until([] { return false; }, 500ms);
  EXPECT_EQ(app_stylesheet_runs, runs);

  // Replaced by a rename over it.
  const std::string temporary = theme + ".new";
  write_file(temporary, ".probe { color: #123456; }");
  spin_until([] { return false; }, 300ms);
  runs = app_stylesheet_runs;
  std::filesystem::rename(temporary, theme);
  EXPECT_TRUE(spin_until([&] { return colour_of(probe) == "#123456"; }));
  EXPECT_TRUE(spin_until([&] { return app_stylesheet_runs > runs; }));

  // Deleted: the generated stylesheet, which knows nothing of the probe, takes over.
  runs = app_stylesheet_runs;
  std::filesystem::remove(theme);
  EXPECT_TRUE(spin_until([&] { return colour_of(probe) != "#123456"; }));
  EXPECT_TRUE(spin_until([&] { return app_stylesheet_runs > runs; }));
  EXPECT_EQ(colour_of(app_probe), "#0000ff");
}

// Without a theme file the stylesheet is generated from the palette (the built-in one
// here: window text #f5f5f5); an empty file is taken as it is, an empty stylesheet.
TEST_F(ThemeReloadTest, MissingFileIsGeneratedEmptyFileIsKept) {
  testing_support::TempDir cache;
  testing_support::ScopedEnv env;
  env.set("XDG_CACHE_HOME", cache.str());
  ASSERT_TRUE(gtk_init_check());
  const std::string theme = tesk::theme_file_path();
  ASSERT_FALSE(std::filesystem::exists(theme));
  tesk::install_theme();
  GtkWidget* label = shown_label("x");
  EXPECT_EQ(colour_of(label), "#f5f5f5");
  write_file(theme, "");
  EXPECT_TRUE(spin_until([&] { return colour_of(label) != "#f5f5f5"; }));
}

}  // namespace
