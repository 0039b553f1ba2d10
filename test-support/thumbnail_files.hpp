// Entries of the freedesktop thumbnail cache for tests, named as the standard says: the
// MD5 of the image's file:// URI, in a folder per size or failure record.
#pragma once

#include <glib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace testing_support {

inline std::string thumbnail_file(const std::string& cache_home, const std::string& folder,
                                  const std::string& image_path) {
  char* uri = g_filename_to_uri(image_path.c_str(), nullptr, nullptr);
  char* md5 = g_compute_checksum_for_string(G_CHECKSUM_MD5, uri ? uri : "", -1);
  const std::string path = cache_home + "/thumbnails/" + folder + "/" + md5 + ".png";
  g_free(md5);
  g_free(uri);
  return path;
}

// Writes a stand-in entry for `image_path` in each folder; their paths.
inline std::vector<std::string> write_thumbnails(const std::string& cache_home,
                                                 const std::string& image_path,
                                                 const std::vector<std::string>& folders = {
                                                     "normal", "large", "fail/teskpick"}) {
  std::vector<std::string> paths;
  for (const auto& folder : folders) {
    paths.push_back(thumbnail_file(cache_home, folder, image_path));
    std::filesystem::create_directories(std::filesystem::path(paths.back()).parent_path());
    std::ofstream(paths.back()) << "a thumbnail of " << image_path;
  }
  return paths;
}

}  // namespace testing_support
