#include "thumbnail_paths.hpp"

#include <glib.h>

#include "base_dirs.hpp"
#include "gobject_ptr.hpp"

namespace teskpick {

std::optional<std::string> file_uri(const std::string& path) {
  if (!g_path_is_absolute(path.c_str())) return std::nullopt;
  const tesk::GFreePtr<> uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
  if (!uri) return std::nullopt;
  return std::string(uri.get());
}

std::string thumbnail_path(std::string_view cache_home, std::string_view folder,
                           const std::string& uri) {
  const tesk::GFreePtr<> md5(g_compute_checksum_for_string(G_CHECKSUM_MD5, uri.c_str(), -1));
  return tesk::join_path(cache_home,
                         "thumbnails/" + std::string(folder) + "/" + md5.get() + ".png");
}

}  // namespace teskpick
