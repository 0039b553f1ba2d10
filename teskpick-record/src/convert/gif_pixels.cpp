#include "gif_pixels.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace teskpick {
namespace {

// The bytes still to read, front first. A read past the end gives nothing.
class ByteCursor {
 public:
  explicit ByteCursor(std::string_view bytes) : rest_(bytes) {}

  std::optional<std::uint8_t> byte() {
    if (rest_.empty()) return std::nullopt;
    const auto value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }

  std::optional<std::uint16_t> little_endian_u16() {
    const auto low = byte();
    const auto high = byte();
    if (!low || !high) return std::nullopt;
    return static_cast<std::uint16_t>(*low | *high << 8);
  }

  bool skip(std::size_t count) {
    if (rest_.size() < count) return false;
    rest_.remove_prefix(count);
    return true;
  }

  // The next data sub-block: a length byte and as many bytes, or what there is of them
  // when the bytes end inside it. Empty at the terminator that ends a run of them.
  std::optional<std::string_view> sub_block() {
    const auto size = byte();
    if (!size || (*size > 0 && rest_.empty())) return std::nullopt;
    const std::string_view block = rest_.substr(0, *size);
    rest_.remove_prefix(block.size());
    return block;
  }

 private:
  std::string_view rest_;
};

bool skip_sub_blocks(ByteCursor& cursor) {
  for (;;) {
    const auto block = cursor.sub_block();
    if (!block) return false;
    if (block->empty()) return true;
  }
}

// A colour table follows when the flags' top bit is set, of 2^(n+1) entries of three
// bytes for the flags' lowest three bits n.
bool skip_colour_table(ByteCursor& cursor, std::uint8_t flags) {
  return (flags & 0x80) == 0 || cursor.skip(3 * (std::size_t{2} << (flags & 0x07)));
}

// Counts the pixels a GIF's LZW codes stand for without making them: the string of each
// new table entry is one longer than the previous code's, so lengths alone suffice.
class LzwPixelCount {
 public:
  LzwPixelCount(int minimum_code_size, std::int64_t wanted)
      : clear_(1u << minimum_code_size), wanted_(wanted), minimum_code_size_(minimum_code_size) {
    restart();
  }

  // The next bytes of the codes; false once they have ended (the end code, or a code no
  // decoder can read) or stand for every pixel wanted.
  bool feed(std::string_view bytes) {
    for (const char c : bytes) {
      bits_ |= std::uint32_t{static_cast<std::uint8_t>(c)} << bit_count_;
      bit_count_ += 8;
      while (bit_count_ >= code_size_) {
        const std::uint32_t code = bits_ & ((1u << code_size_) - 1);
        bits_ >>= code_size_;
        bit_count_ -= code_size_;
        if (!take(code)) return false;
      }
    }
    return true;
  }

  std::int64_t pixels() const { return pixels_; }

 private:
  static constexpr std::uint32_t kTableSize = 4096;  // 12-bit codes at most
  static constexpr int kLargestCodeSize = 12;

  void restart() {
    next_ = clear_ + 2;
    code_size_ = minimum_code_size_ + 1;
    previous_length_ = 0;
  }

  bool take(std::uint32_t code) {
    if (code == clear_) {
      restart();
      return true;
    }
    const std::uint32_t end = clear_ + 1;
    std::uint32_t length = 0;
    if (code < clear_) {
      length = 1;
    } else if (code > end && code < next_) {
      length = lengths_[code];
    } else if (code == next_ && previous_length_ > 0) {
      length = previous_length_ + 1;  // the entry this very code makes
    } else {
      return false;  // the end code, or one the table does not hold yet
    }
    // Every code but the first after a clear makes an entry: the previous code's string
    // and one more pixel.
    if (previous_length_ > 0 && next_ < kTableSize) {
      lengths_[next_] = static_cast<std::uint16_t>(previous_length_ + 1);
      ++next_;
      if (next_ == 1u << code_size_ && code_size_ < kLargestCodeSize) ++code_size_;
    }
    previous_length_ = length;
    pixels_ += length;
    return pixels_ < wanted_;
  }

  const std::uint32_t clear_;
  const std::int64_t wanted_;
  const int minimum_code_size_;
  std::array<std::uint16_t, kTableSize> lengths_{};
  std::uint32_t next_ = 0;
  int code_size_ = 0;
  std::uint32_t previous_length_ = 0;  // zero right after a clear
  std::uint32_t bits_ = 0;
  int bit_count_ = 0;
  std::int64_t pixels_ = 0;
};

// From the image descriptor's position to the end of the frame's codes.
GifPixels frame_pixels(ByteCursor& cursor) {
  const bool placed = cursor.skip(4);  // left and top
  const auto width = cursor.little_endian_u16();
  const auto height = cursor.little_endian_u16();
  const auto flags = cursor.byte();
  if (!placed || !width || !height || !flags || !skip_colour_table(cursor, *flags)) {
    return GifPixels::None;
  }
  const std::int64_t wanted = std::int64_t{*width} * *height;
  const auto minimum_code_size = cursor.byte();
  if (!minimum_code_size) return GifPixels::None;
  if (wanted == 0 || *minimum_code_size < 1 || *minimum_code_size > 11) {
    return GifPixels::Unreadable;
  }
  LzwPixelCount count(*minimum_code_size, wanted);
  for (;;) {
    const auto block = cursor.sub_block();
    if (!block || block->empty() || !count.feed(*block)) break;
  }
  if (count.pixels() >= wanted) return GifPixels::Whole;
  return count.pixels() == 0 ? GifPixels::None : GifPixels::EndEarly;
}

}  // namespace

GifPixels gif_first_frame_pixels(std::string_view bytes) {
  if (!bytes.starts_with("GIF87a") && !bytes.starts_with("GIF89a")) return GifPixels::Unreadable;
  ByteCursor cursor(bytes);
  cursor.skip(6 + 4);  // signature, version, the screen's width and height
  const auto flags = cursor.byte();
  if (!flags || !cursor.skip(2) || !skip_colour_table(cursor, *flags)) return GifPixels::None;
  for (;;) {
    const auto introducer = cursor.byte();
    if (!introducer || *introducer == ';') return GifPixels::None;  // the trailer: no frame
    if (*introducer == ',') return frame_pixels(cursor);
    if (*introducer != '!') return GifPixels::Unreadable;
    // An extension: its label, then its data in sub-blocks.
    if (!cursor.byte() || !skip_sub_blocks(cursor)) return GifPixels::None;
  }
}

}  // namespace teskpick
