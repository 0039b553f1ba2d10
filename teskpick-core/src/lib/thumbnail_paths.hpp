// Where the freedesktop thumbnail cache, shared by desktop programs, keeps what it knows
// of a file: a folder per size below $XDG_CACHE_HOME/thumbnails and "fail/<program>"
// for files a program could not make a thumbnail of, each entry named by the MD5 of the
// file's URI (for example .../normal/c6ee772d9e49320e97ec29a7eb5b1697.png).
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace teskpick {

inline constexpr std::string_view kNormalThumbnails = "normal";  // 128 pixels
// 256 and 512 pixels, for outputs scaled above 1.
inline constexpr std::string_view kLargeThumbnails = "large";
inline constexpr std::string_view kXLargeThumbnails = "x-large";
inline constexpr std::string_view kFailedThumbnails = "fail/teskpick";

// Every folder that may hold an entry of one file: the four sizes and our failures.
inline constexpr std::array<std::string_view, 5> kThumbnailFolders{"normal", "large", "x-large",
                                                                   "xx-large", kFailedThumbnails};

// The file:// URI of an absolute path, escaped as the cache keys it ("my shot.png"
// becomes "my%20shot.png"); none for a relative path.
std::optional<std::string> file_uri(const std::string& path);

// `cache_home`/thumbnails/`folder`/<MD5 of `uri`>.png
std::string thumbnail_path(std::string_view cache_home, std::string_view folder,
                           const std::string& uri);

}  // namespace teskpick
