// Installs the family's shared stylesheet and a program's own stylesheet for the
// display, and reloads both whenever the theme file changes. Everything here belongs
// to the GTK main thread: the providers and watches are kept per thread until the
// process ends, one of each however often the entry points run.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace tesk {

using StylesheetGenerator = std::function<std::string()>;
using WatchCallback = void (*)();

// The shared stylesheet (the theme file's text, or one generated from the palette),
// installed now and re-installed whenever the theme file changes.
void install_theme();

// The program's own stylesheet comes from `generator`, which replaces any earlier one.
void set_app_stylesheet(StylesheetGenerator generator);
// Runs the generator, if any, and installs its text.
void apply_app_stylesheet();
// Re-applies the program's stylesheet whenever the theme file changes.
void watch_app_stylesheet();

// Re-reads the theme file (or generates the stylesheet) and installs it.
void apply_theme();

// Both stylesheets as they would be made now: the theme file as it reads now, or the
// stylesheet of the palette as it is now (the colour scheme is not watched). A text
// that did not change is not loaded again, which would restyle every widget.
void refresh_stylesheets();

// A directory monitor that runs `callback` whenever the theme file changes (created,
// changed, deleted, or moved in or out); null when none can be made. The caller owns it.
GFileMonitor* watch_theme_file(WatchCallback callback);

}  // namespace tesk
