// A file in the thumbnail cache that desktop programs share, which any of them may have
// written: used only when its Thumb::URI and Thumb::MTime name the image exactly, and
// read within the image limits.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "image_limits.hpp"
#include "thumbnail_cache.hpp"
#include "unique_fd.hpp"
#include "whole_stream.hpp"

namespace {

// The image the seed thumbnails describe.
const teskpick::ThumbnailSource kSource{"/home/user/.local/share/teskpick/images/a.png",
                                        "file:///home/user/.local/share/teskpick/images/a.png",
                                        1700000000};

// The input as a file, which is how the cache is read.
class InputFile {
 public:
  bool hold(const std::uint8_t* data, std::size_t size) {
    if (!fd_ || ::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0) {
      return false;
    }
    return teskpick::write_all(fd_.get(), fuzz_support::bytes_of(data, size)).has_value();
  }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_.get()); }

 private:
  teskpick::UniqueFd fd_{::memfd_create("thumbnail", 0)};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static InputFile file;
  if (!file.hold(data, size)) return 0;
  const auto thumbnail = teskpick::read_cached_thumbnail(file.path(), kSource);
  if (!thumbnail) return 0;
  GdkPixbuf* pixbuf = thumbnail.get();
  FUZZ_CHECK(
      teskpick::within_image_limits(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)));
  const char* uri = gdk_pixbuf_get_option(pixbuf, "tEXt::Thumb::URI");
  const char* mtime = gdk_pixbuf_get_option(pixbuf, "tEXt::Thumb::MTime");
  FUZZ_CHECK(uri != nullptr && kSource.uri == uri);
  FUZZ_CHECK(mtime != nullptr && std::to_string(kSource.mtime) == mtime);
  return 0;
}
