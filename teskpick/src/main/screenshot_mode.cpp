/*
 * Checks the view, then waits for the window's map signal and a one-shot timer before it captures
 * and ends the process with the result. Both callbacks run after start_screenshot has returned, so
 * the request is handed on by copy.
 */
#include "screenshot_mode.hpp"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "gobject_ptr.hpp"

namespace teskpick {
namespace {

constexpr guint kCaptureDelayMs = 300;

struct CaptureRequest {
  std::string output;
  std::int32_t width;
  std::int32_t height;
};

// The command line allows sizes up to 4294967295; grim takes signed 32-bit numbers.
std::int32_t clamp_to_int32(std::uint32_t value) {
  // 4294967295 becomes 2147483647, where a plain cast would give -1.
  constexpr auto kMax = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(value > kMax ? kMax : value);
}

}  // namespace

void start_screenshot(GtkWindow* window, const ScreenshotOptions& options) {
  if (options.view != "history") {
    std::fprintf(stderr, "teskpick: unknown screenshot view '%s' (known: history)\n",
                 options.view.c_str());
    std::exit(1);
  }
  const CaptureRequest request{options.output.string(), clamp_to_int32(options.width),
                               clamp_to_int32(options.height)};
  tesk::connect_signal<void(GtkWidget*)>(window, "map", [request](GtkWidget*) {
    g_timeout_add_once(
        kCaptureDelayMs,
        [](gpointer data) {
          // This copy is not freed here: finish_screenshot never returns, so it lasts until the
          // process ends.
          const auto* capture = static_cast<const CaptureRequest*>(data);
          finish_screenshot(capture_region(0, 0, capture->width, capture->height, capture->output));
        },
        new CaptureRequest(request));
  });
}

void finish_screenshot(const std::expected<void, CaptureError>& result) {
  if (result) std::exit(0);
  std::fprintf(stderr, "teskpick: screenshot capture failed: %s\n", result.error().message.c_str());
  std::exit(1);
}

}  // namespace teskpick
