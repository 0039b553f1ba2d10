#include "image_removal.hpp"

#include <unistd.h>

#include <cerrno>

#include "base_dirs.hpp"
#include "thumbnail_paths.hpp"

namespace teskpick {
namespace {

// A file that is not there counts as removed, also when a folder on its way is missing
// or is a file.
std::error_code remove_file(const std::string& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return {};
  return {errno, std::generic_category()};
}

}  // namespace

std::expected<void, std::error_code> remove_image_file(const std::string& path) {
  std::error_code first = remove_file(path);
  const auto uri = file_uri(path);
  const auto cache_home = tesk::cache_home();
  if (uri && cache_home) {
    for (const auto folder : kThumbnailFolders) {
      const std::error_code error = remove_file(thumbnail_path(*cache_home, folder, *uri));
      if (!first) first = error;
    }
  }
  if (first) return std::unexpected(first);
  return {};
}

}  // namespace teskpick
