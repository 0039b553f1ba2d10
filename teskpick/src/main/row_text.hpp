// The texts a history row shows: a one-line preview of the content and its age.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace teskpick {

// The first line (a carriage return before the line feed dropped), cut to at most 120
// characters. Nothing is trimmed and nothing marks the cut.
std::string preview_text(const std::optional<std::string>& content);

// "just now", "{n}m ago", "{n}h ago" or "{n}d ago" for the age now - timestamp,
// computed without overflow.
std::string age_text(std::int64_t timestamp, std::int64_t now);

}  // namespace teskpick
