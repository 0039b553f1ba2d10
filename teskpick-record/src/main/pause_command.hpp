// `--pause [DURATION]`, `--resume` and `--status`: what they write to the pause file and
// what they print.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "record_command_line.hpp"
#include "recording_pause.hpp"

namespace teskpick {

// The status line, for a bar or a script: "recording", "paused until resumed" or "paused
// until 2026-12-18 14:30" (local time, to the minute: the end is rounded up to it).
std::string pause_status_line(const std::optional<RecordingPause>& pause);

// The pause that `--pause` with `pause_for` starts at `now`; an end beyond what the clock
// counts is no end.
RecordingPause pause_from(std::int64_t now, std::optional<std::int64_t> pause_for);

struct PauseCommandResult {
  int status = 0;
  std::string out;  // the status line after the command, on success
  std::string err;  // one line on failure
};

// Runs `command` (not None) against the pause file of `xdg_runtime_dir` at `now`.
PauseCommandResult run_pause_command(PauseCommand command, std::optional<std::int64_t> pause_for,
                                     const char* xdg_runtime_dir, std::int64_t now);

}  // namespace teskpick
