#include "image_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "private_place.hpp"
#include "unique_fd.hpp"
#include "whole_stream.hpp"

namespace teskpick {
namespace {

// The temporary file: removed when it goes, unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }

  const std::string& path() const { return path_; }
  void keep() { path_.clear(); }

 private:
  std::string path_;
};

RecordFailure write_failure(const std::string& path, int error) {
  return RecordFailure{"cannot write the image file " + path + ": " +
                       std::generic_category().message(error)};
}

}  // namespace

std::string image_file_name(std::string_view content_hash) {
  return std::string(content_hash) + ".png";
}

std::expected<WrittenFile, RecordFailure> write_whole_file(const std::string& directory,
                                                           const std::string& name,
                                                           std::string_view bytes) {
  const std::string path = directory + "/" + name;
  if (auto secured = secure_folder(directory, IfMissing::Make, AtLink::Refuse); !secured) {
    return std::unexpected(RecordFailure{refusal_line(secured.error())});
  }

  std::string pattern = directory + "/." + name + ".XXXXXX";
  UniqueFd fd(::mkstemp(pattern.data()));  // mode 0600
  if (!fd) return std::unexpected(write_failure(path, errno));
  TemporaryFile temporary(pattern);

  if (const auto written = write_all(fd.get(), bytes); !written) {
    return std::unexpected(write_failure(path, written.error()));
  }
  // Close reports what it reports: on some file systems the last write errors (a full
  // disk) only show here. Linux releases the descriptor either way.
  if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
    return std::unexpected(write_failure(path, errno));
  }
  const bool is_new = ::access(path.c_str(), F_OK) != 0;
  if (::rename(temporary.path().c_str(), path.c_str()) != 0) {
    return std::unexpected(write_failure(path, errno));
  }
  temporary.keep();
  return WrittenFile{path, is_new};
}

}  // namespace teskpick
