/*
 * Makes the output's folder, checks the path and hands the region to grim through the runner,
 * stopping at the first step that fails. Each failure comes back as a CaptureError, and only a
 * folder that could not be created carries an error code as its cause.
 */
#include "screenshot_capture.hpp"

#include <chrono>
#include <filesystem>

#include "utf8.hpp"
#include "white_space.hpp"

namespace teskpick {
namespace {

constexpr auto kGrimLimit = std::chrono::seconds(5);

// The path without its last component; empty for a bare file name.
std::string parent_of(const std::string& path) {
  return std::filesystem::path(path).parent_path().string();
}

}  // namespace

std::string region_text(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height) {
  return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + "x" +
         std::to_string(height);
}

std::expected<void, CaptureError> capture_region(std::int32_t x, std::int32_t y, std::int32_t width,
                                                 std::int32_t height, const std::string& output,
                                                 const CommandRunnerFn& runner) {
  // A bare file name such as "shot.png" has an empty parent, which names no folder to create.
  if (const std::string parent = parent_of(output); !parent.empty()) {
    std::error_code error;
    std::filesystem::create_directories(parent, error);  // 0777 before the umask
    if (error)
      return std::unexpected(CaptureError{"creating " + tesk::to_lossy_utf8(parent), error});
  }
  if (!tesk::is_valid_utf8(output)) {
    return std::unexpected(CaptureError{"output path is not valid UTF-8", std::nullopt});
  }
  // Position and size travel as one argument: 0, 0, 800 and 600 give "0,0 800x600".
  const std::string region = region_text(x, y, width, height);
  const CommandOutput grim = runner("grim", {"-g", region, output}, std::nullopt, kGrimLimit);
  if (grim.success) return {};
  return std::unexpected(CaptureError{
      "grim failed for geometry " + region + ": " + std::string(trim_white_space(grim.stderr)),
      std::nullopt});
}

}  // namespace teskpick
