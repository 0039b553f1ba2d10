/*
 * Judges the pause file against the wall clock in whole seconds since the epoch; with no path to
 * look at, the answer is not paused.
 */
#include "recording_state.hpp"

#include <chrono>
#include <cstdlib>

#include "recording_pause.hpp"

namespace teskpick {

bool recording_paused_now() {
  const auto path = pause_file_path(std::getenv("XDG_RUNTIME_DIR"));
  if (!path) return false;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return read_pause(*path, now).has_value();
}

}  // namespace teskpick
