// What the single-instance lock file says about its holder.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace teskpick {

// The process id recorded in a lock file's bytes: text that is valid UTF-8 and, once
// Unicode White_Space is trimmed from both ends, an unsigned 32-bit decimal number
// (optional '+', digits only). Anything else names no process.
std::optional<std::uint32_t> parse_lock_content(std::string_view bytes);

}  // namespace teskpick
