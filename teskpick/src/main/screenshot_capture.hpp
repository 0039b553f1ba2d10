// Screenshot mode's capture: a region of the screen written to a PNG file by grim.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "command_runner.hpp"

namespace teskpick {

// A failure whose message is one line; the cause (if any) stays out of the message.
struct CaptureError {
  std::string message;
  std::optional<std::error_code> cause;
};

// "x,y wxh", plain decimal.
std::string region_text(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);

using CommandRunnerFn = std::function<CommandOutput(
    const std::string& program, const std::vector<std::string>& arguments,
    const std::optional<std::string>& input, std::chrono::nanoseconds limit)>;

// Creates the output's directory, then runs grim on the region with a 5 s limit.
std::expected<void, CaptureError> capture_region(std::int32_t x, std::int32_t y, std::int32_t width,
                                                 std::int32_t height, const std::string& output,
                                                 const CommandRunnerFn& runner = run_with_timeout);

}  // namespace teskpick
