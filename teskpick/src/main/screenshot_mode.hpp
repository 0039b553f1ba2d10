// Screenshot mode: the picker is built as usual, captured 300 ms after its window is
// first mapped, and the process ends with 0 (captured) or 1 (failed).
#pragma once

#include <gtk/gtk.h>

#include <expected>

#include "command_line.hpp"
#include "screenshot_capture.hpp"

namespace teskpick {

// Checks the view (ending the process with 1 for an unknown one) and arms the capture.
void start_screenshot(GtkWindow* window, const ScreenshotOptions& options);

[[noreturn]] void finish_screenshot(const std::expected<void, CaptureError>& result);

}  // namespace teskpick
