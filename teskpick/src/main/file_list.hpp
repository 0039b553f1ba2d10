// A file copy as the picker lists it. A file manager copies files as a text/uri-list of
// file: URIs, which say little at a glance and match any search for "file"; the row shows,
// and the search looks in, the names of the files instead.
#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "clip_entry.hpp"

namespace teskpick {

inline constexpr std::string_view kUriListType = "text/uri-list";
inline constexpr std::size_t kWholeList = std::numeric_limits<std::size_t>::max();

// "1 file: report.pdf" or "3 files: report.pdf, a.png, b.txt" for a text/uri-list: its
// lines split at LF (a CR before it and spaces around dropped), blank lines and lines
// starting with '#' left out. Each name is the last segment of its URI's path,
// percent-decoded, a folder's trailing slash ignored; a name that does not decode to
// UTF-8 (or decodes to a NUL) stays as written, and line breaks in a name become spaces.
// At most `max_characters` characters: when not every name fits, the names that do are
// followed by ", …"; a first name too long for the room is itself cut, ending in "…".
// None unless every URI is a file: URI of an absolute path and there is one at least.
std::optional<std::string> file_list_text(std::string_view uri_list,
                                          std::size_t max_characters = kWholeList);

// file_list_text of the content of a text/uri-list entry; none for any other entry,
// which lists as its text.
std::optional<std::string> listed_files(const ClipEntry& entry,
                                        std::size_t max_characters = kWholeList);

}  // namespace teskpick
