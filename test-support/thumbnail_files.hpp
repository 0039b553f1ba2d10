// Entries of the freedesktop thumbnail cache for tests, named by the cache's own rule
// (thumbnail_paths.hpp, whose test pins it to the standard's example).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "thumbnail_paths.hpp"

namespace testing_support {

inline std::string thumbnail_file(const std::string& cache_home, const std::string& folder,
                                  const std::string& image_path) {
  return teskpick::thumbnail_path(cache_home, folder, teskpick::file_uri(image_path).value_or(""));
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
