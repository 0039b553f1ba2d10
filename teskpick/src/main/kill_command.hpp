// Asking another process to terminate through the `kill` command.
#pragma once

#include <cstdint>

namespace teskpick {

// Runs `kill <pid>` (looked up through PATH) with this process's standard streams and
// waits for it. Whether it could be started and how it ended are not reported.
void run_kill_command(std::uint32_t pid);

}  // namespace teskpick
