// Which history rows the picker shows for the current search text and category chip.
#pragma once

#include <string>
#include <string_view>

#include "clip_entry.hpp"

namespace teskpick {

// The category chips, in their order on screen; each value is its chip's position. The
// Pinned chip is there only while an entry is pinned.
enum class Category { All = 0, Text = 1, Images = 2, Pinned = 3 };

// Full Unicode default lower-casing of UTF-8 text: one character may become several and a
// word-final capital sigma becomes the final small sigma. The user's locale plays no part,
// so a Turkish session still lowers "I" to "i".
std::string lower_case(std::string_view text);

// Whether the entry's content contains the query, both lowered; for a file copy, the text
// that lists its files (listed_files, every name). An entry without content never matches.
bool content_matches(const ClipEntry& entry, std::string_view query);

// The visibility of one row. `entry` is null for a row that carries none; `deleted` marks
// a row whose entry was deleted during this run, which stays hidden for good. Under
// Pinned, the pinned entries are shown as All shows every entry: a search shows their
// texts that match.
bool row_visible(const ClipEntry* entry, bool deleted, std::string_view query, Category category,
                 bool pinned = false);

}  // namespace teskpick
