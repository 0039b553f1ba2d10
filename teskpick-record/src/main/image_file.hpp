// An image capture's file in the history's images folder, named by its content hash
// and always whole: readers (the picker's thumbnails, copy-back) never see part of it.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "record_failure.hpp"

namespace teskpick {

// "<content_hash>.png", for example "9f86...0a08.png": every image is kept as a PNG.
std::string image_file_name(std::string_view content_hash);

struct WrittenFile {
  std::string path;
  // No file of this name was there before, so no row can name it yet: if the row is not
  // recorded after all, the file goes again.
  bool is_new = false;
};

// Writes `bytes` to a temporary file beside `directory`/`name`, flushes it to the disk
// and renames it into place, so the name only ever holds a complete file. `directory`
// is made private (secure_folder: mode 0700 when made, whatever the umask: clipboard
// images are private), and refused, with nothing written, when it is a link or open to
// other users. On failure nothing of the write is left behind.
std::expected<WrittenFile, RecordFailure> write_whole_file(const std::string& directory,
                                                           const std::string& name,
                                                           std::string_view bytes);

}  // namespace teskpick
