#include "gif_first_frame.hpp"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "image_limits.hpp"

namespace teskpick {
namespace {

// What giflib reads from: the bytes still to come, front first.
struct Source {
  std::string_view rest;
  // giflib says "read failed" alike for bytes that end and for a value it does not
  // take; only the first is a GIF cut short.
  bool ran_dry = false;
};

int read_source(GifFileType* gif, GifByteType* into, int wanted) {
  auto& source = *static_cast<Source*>(gif->UserData);
  const auto asked = static_cast<std::size_t>(std::max(wanted, 0));
  const std::size_t count = std::min(asked, source.rest.size());
  source.ran_dry = source.ran_dry || count < asked;
  if (count > 0) std::memcpy(into, source.rest.data(), count);
  source.rest.remove_prefix(count);
  return static_cast<int>(count);
}

struct GifCloser {
  void operator()(GifFileType* gif) const { DGifCloseFile(gif, nullptr); }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// An image whose sides are both set and whose area is beyond the limits. A side of zero
// makes nothing to allocate: the loader has the say on such a file.
std::optional<ImageRejection> beyond_limits(int width, int height) {
  if (width <= 0 || height <= 0 || within_image_limits(width, height)) return std::nullopt;
  return ImageRejection{ImageRejection::Reason::TooLarge, {width, height}, {}};
}

// Where giflib stopped short of the frame: bytes that end are a GIF cut off, anything
// else one it does not read.
GifPixels stopped(const Source& source) {
  return source.ran_dry ? GifPixels::None : GifPixels::Unreadable;
}

bool skip_extension(GifFileType* gif) {
  int label = 0;
  GifByteType* block = nullptr;
  if (DGifGetExtension(gif, &label, &block) == GIF_ERROR) return false;
  while (block != nullptr) {
    if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
  }
  return true;
}

// The frame's rows in the order its data holds them (an interlaced frame's too), each
// into the same row. giflib stops at the first code that cannot be read, at the end code
// or where the bytes end. After the last pixel it reads on to the blocks' terminator, so
// a frame cut off just before it ends early too: gdk-pixbuf refuses that file as well.
GifPixels frame_rows(GifFileType* gif) {
  const int width = gif->Image.Width;
  const int height = gif->Image.Height;
  std::vector<GifPixelType> row(static_cast<std::size_t>(width));
  // The first pixel on its own tells codes that stop within the first row from ones that
  // hold nothing. DGifGetLine takes a length of zero for the whole width, hence width > 1.
  if (DGifGetLine(gif, row.data(), 1) == GIF_ERROR) return GifPixels::None;
  if (width > 1 && DGifGetLine(gif, row.data(), width - 1) == GIF_ERROR) {
    return GifPixels::EndEarly;
  }
  for (int y = 1; y < height; ++y) {
    if (DGifGetLine(gif, row.data(), width) == GIF_ERROR) return GifPixels::EndEarly;
  }
  return GifPixels::Whole;
}

}  // namespace

std::expected<GifPixels, ImageRejection> gif_first_frame(std::string_view bytes) {
  Source source{bytes};
  int error = D_GIF_SUCCEEDED;
  const GifFile gif(DGifOpen(&source, read_source, &error));
  if (!gif) {
    // Past the signature, only bytes that end keep giflib from the screen's description.
    return error == D_GIF_ERR_NO_SCRN_DSCR ? GifPixels::None : GifPixels::Unreadable;
  }
  if (auto refusal = beyond_limits(gif->SWidth, gif->SHeight)) return std::unexpected(*refusal);
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return stopped(source);
    if (type == TERMINATE_RECORD_TYPE) return GifPixels::None;
    if (type == EXTENSION_RECORD_TYPE) {
      if (!skip_extension(gif.get())) return stopped(source);
      continue;
    }
    // The image descriptor, its colours and the codes' first size: no pixel yet.
    if (DGifGetImageDesc(gif.get()) == GIF_ERROR) {
      // With bytes to spare, giflib fails to "read" only a code size beyond 8 bits.
      const bool over_eight_bits = !source.ran_dry && gif->Error == D_GIF_ERR_READ_FAILED;
      return over_eight_bits ? GifPixels::OverEightBits : stopped(source);
    }
    const GifImageDesc& frame = gif->Image;
    if (auto refusal = beyond_limits(frame.Width, frame.Height)) return std::unexpected(*refusal);
    if (frame.Width <= 0 || frame.Height <= 0) return GifPixels::Unreadable;
    return frame_rows(gif.get());
  }
}

}  // namespace teskpick
