// Removing a recorded image for good: its file and whatever the shared thumbnail cache
// holds of it, since a thumbnail left behind still shows the picture (a small one
// whole), and the thumbnail standard asks whoever deletes a file to remove them.
#pragma once

#include <expected>
#include <string>
#include <system_error>

namespace teskpick {

// Unlinks `path` (never a directory) and its entries in every folder of the thumbnail
// cache (kThumbnailFolders below the cache directory), keyed by the file's URI; a
// relative path has none. Every removal is tried. Succeeds when none of them is left,
// whether removed now or missing before; otherwise the first error.
std::expected<void, std::error_code> remove_image_file(const std::string& path);

}  // namespace teskpick
