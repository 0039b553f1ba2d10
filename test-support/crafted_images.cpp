/*
 * Builds PNG, GIF and BMP files byte by byte in strings, from whole pictures to headers that claim
 * far more pixels than the data holds. PNG builders make scanlines, compress them with zlib and
 * wrap the result in chunks with a length and checksum. GIF builders write a screen descriptor,
 * then a frame whose LZW codes are packed into bits and cut into sub-blocks. The BMP builder
 * writes fixed headers and a filler body. The functions share no state, and the same arguments
 * give the same bytes as long as a passed sampler does too.
 */
#include "crafted_images.hpp"

#include <zlib.h>

#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <utility>

namespace testing_support {
namespace {

void append_big_endian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// Takes the low `bytes` bytes and drops the rest: 0x1234 with two bytes becomes 34 12.
void append_little_endian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

// Samples per pixel for a PNG colour type. Type 3 has one, the palette index; a type outside the
// five throws.
int channels_of(std::uint8_t color_type) {
  switch (color_type) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 3:
      return 1;
    case 4:
      return 2;
    case 6:
      return 4;
  }
  throw std::invalid_argument("no such PNG colour type in these tests");
}

// Rows of `width` pixels: a filter byte (none) and zero samples each.
std::string black_rows(const PngShape& shape, std::uint32_t width, std::uint32_t rows) {
  // An empty Adam7 pass stores nothing at all, not even filter bytes.
  if (width == 0 || rows == 0) return {};
  // Rows end on a whole byte, so the bit count is rounded up. Ten one-bit grey pixels take (10 +
  // 7) / 8 = 2 bytes, 3 with the filter byte.
  const std::size_t row_bytes =
      (std::size_t{width} * channels_of(shape.color_type) * shape.bit_depth + 7) / 8;
  return std::string(rows * (1 + row_bytes), '\0');
}

// The scanlines as stored: the seven passes of Adam7 one after the other when
// interlaced.
std::string black_scanlines(const PngShape& shape) {
  if (!shape.interlaced) return black_rows(shape, shape.width, shape.height);
  constexpr std::uint32_t kStartX[7] = {0, 4, 0, 2, 0, 1, 0};
  constexpr std::uint32_t kStartY[7] = {0, 0, 4, 0, 2, 0, 1};
  constexpr std::uint32_t kStepX[7] = {8, 8, 4, 4, 2, 2, 1};
  constexpr std::uint32_t kStepY[7] = {8, 8, 8, 4, 4, 2, 2};
  std::string scanlines;
  for (int pass = 0; pass < 7; ++pass) {
    // How many of `size` positions a pass visits, rounded up. With start 4 and step 8, a width of
    // 5 gives (5 - 4 + 7) / 8 = 1 and a width of 4 gives 0. The comparison comes first because the
    // unsigned subtraction would wrap.
    const auto count = [](std::uint32_t size, std::uint32_t start, std::uint32_t step) {
      return size > start ? (size - start + step - 1) / step : 0;
    };
    scanlines += black_rows(shape, count(shape.width, kStartX[pass], kStepX[pass]),
                            count(shape.height, kStartY[pass], kStepY[pass]));
  }
  return scanlines;
}

// Compresses what it is given piece by piece into one zlib stream.
class StreamDeflater {
 public:
  StreamDeflater() {
    if (deflateInit(&stream_, Z_BEST_COMPRESSION) != Z_OK) {
      throw std::runtime_error("deflateInit failed");
    }
  }
  ~StreamDeflater() { deflateEnd(&stream_); }
  // A copy would share zlib's internal state, and both destructors would end it.
  StreamDeflater(const StreamDeflater&) = delete;
  StreamDeflater& operator=(const StreamDeflater&) = delete;

  void add(std::string_view bytes) { run(bytes, Z_NO_FLUSH); }
  // Ends the stream and moves the output away, so this is the last call on the object.
  std::string finish() {
    run({}, Z_FINISH);
    return std::move(out_);
  }

 private:
  void run(std::string_view bytes, int flush) {
    // zlib's input pointer may be declared non-const, but deflate does not write through it.
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream_.avail_in = static_cast<uInt>(bytes.size());
    char buffer[65536];
    int rc = Z_OK;
    // A completely filled buffer may mean more output is waiting, so the loop goes round again.
    // When finishing it also runs until zlib reports the end of the stream. A further call that
    // finds nothing to do returns Z_BUF_ERROR, which is harmless, so just Z_STREAM_ERROR throws.
    do {
      stream_.next_out = reinterpret_cast<Bytef*>(buffer);
      stream_.avail_out = sizeof buffer;
      rc = deflate(&stream_, flush);
      if (rc == Z_STREAM_ERROR) throw std::runtime_error("deflate failed");
      out_.append(buffer, sizeof buffer - stream_.avail_out);
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
  }

  z_stream stream_{};
  std::string out_;
};

// Samples of `bits` each, packed from the highest bit down as PNG rows have them.
class SamplePacker {
 public:
  // Keeps a reference to the row, which must outlive the packer. The caller flushes at the end of
  // a row, or its last partial byte is lost.
  SamplePacker(std::string& row, int bits) : row_(row), bits_(bits) {}
  void put(std::uint16_t sample) {
    if (bits_ == 16) {
      row_ += static_cast<char>(sample >> 8);
      row_ += static_cast<char>(sample & 0xff);
      return;
    }
    // Two-bit samples 1, 2, 3 build up as 01, 0110, 011011. The mask stops a sample that is too
    // large from spilling into its neighbours. Widths of 1, 2, 4 and 8 reach a count of exactly 8,
    // which the test below relies on.
    pending_ = static_cast<std::uint8_t>(pending_ << bits_ | (sample & ((1 << bits_) - 1)));
    count_ += bits_;
    if (count_ == 8) flush();
  }
  void flush() {
    if (count_ == 0) return;
    // Left-aligns a partial byte and pads it with zeros: one-bit samples 1, 0, 1 give 0xa0. A full
    // byte is shifted by 0.
    row_ += static_cast<char>(pending_ << (8 - count_));
    pending_ = 0;
    count_ = 0;
  }

 private:
  std::string& row_;
  int bits_;
  std::uint8_t pending_ = 0;
  int count_ = 0;
};

// The screen descriptor with a global colour table of 2^`colour_bits` entries.
std::string gif_screen(std::uint16_t width, std::uint16_t height, int colour_bits) {
  std::string gif = "GIF89a";
  append_little_endian(gif, width, 2);
  append_little_endian(gif, height, 2);
  // The high bit announces the global table and the low three bits hold its exponent less one, so
  // two colour bits give 0x81.
  gif += static_cast<char>(0x80 | (colour_bits - 1));
  // The sv suffix keeps the zero bytes; a plain literal would end at the first one.
  gif += "\x00\x00"sv;  // background colour, aspect ratio
  for (int entry = 0; entry < 1 << colour_bits; ++entry) {
    // Entry 0 is black and entry 1 is (37, 91, 13); larger products keep their low byte.
    for (const int factor : {37, 91, 13}) gif += static_cast<char>(entry * factor);
  }
  return gif;
}

// The image descriptor of `frame` and its codes in sub-blocks of up to 255 bytes.
std::string gif_image(const GifFrame& frame, int minimum_code_size, std::string_view codes) {
  std::string image = ",";
  for (const std::uint16_t value : {frame.left, frame.top, frame.width, frame.height}) {
    append_little_endian(image, value, 2);
  }
  image += frame.interlaced ? '\x40' : '\0';  // no local colour table
  image += static_cast<char>(minimum_code_size);
  for (std::size_t at = 0; at < codes.size(); at += 255) {
    const std::string_view block = codes.substr(at, 255);
    image += static_cast<char>(block.size());
    image += block;
  }
  // An empty sub-block ends the image data.
  image += '\0';
  return image;
}

// Codes of varying width, lowest bit first, as GIF packs them.
class CodeWriter {
 public:
  void put(std::uint32_t code, int size) {
    // Fewer than 8 bits remain from the previous call, so a code of up to 12 bits fits easily.
    // Codes 4, 0, 5 of three bits each add up to 0x144, written as 44 01.
    bits_ |= code << count_;
    count_ += size;
    for (; count_ >= 8; count_ -= 8, bits_ >>= 8) bytes_ += static_cast<char>(bits_ & 0xff);
  }
  std::string finish() {
    if (count_ > 0) bytes_ += static_cast<char>(bits_ & 0xff);
    return bytes_;
  }

 private:
  std::string bytes_;
  std::uint32_t bits_ = 0;
  int count_ = 0;
};

// An LZW encoder's codes for `pixels`. The code size grows once the table's next code
// needs another bit; a full table of 4096 is cleared.
std::string lzw_codes(const std::vector<std::uint8_t>& pixels, int minimum_code_size) {
  // Codes below this one stand for single pixels, the next one ends the data, and new strings
  // start after that: 4, 5 and 6 for a minimum size of 2.
  const std::uint32_t clear = 1u << minimum_code_size;
  std::map<std::pair<std::uint32_t, std::uint8_t>, std::uint32_t> table;
  std::uint32_t next = 0;
  int size = 0;
  const auto restart = [&] {
    table.clear();
    next = clear + 2;
    size = minimum_code_size + 1;
  };
  CodeWriter out;
  restart();
  out.put(clear, size);
  // The code of the longest known string that ends at the current pixel; it is written once the
  // next pixel makes an unknown string.
  std::optional<std::uint32_t> prefix;
  for (const std::uint8_t pixel : pixels) {
    if (!prefix) {
      prefix = pixel;
      continue;
    }
    if (const auto known = table.find({*prefix, pixel}); known != table.end()) {
      prefix = known->second;
      continue;
    }
    out.put(*prefix, size);
    if (next < 4096) {
      table[{*prefix, pixel}] = next++;
      // A decoder adds an entry one code later than this encoder, hence > and not >=. From size 3,
      // entries 6 and 7 leave it alone, and entry 8 makes next 9, so four bits follow.
      if (next > 1u << size && size < 12) ++size;
    } else {
      // The clear code must go out at the old size, before restart shrinks it. The current pixel
      // then begins the first string of the new table.
      out.put(clear, size);
      restart();
    }
    prefix = pixel;
  }
  if (prefix) out.put(*prefix, size);
  out.put(clear + 1, size);
  return out.finish();
}

}  // namespace

std::string png_chunk(std::string_view type, std::string_view data) {
  std::string chunk;
  append_big_endian(chunk, static_cast<std::uint32_t>(data.size()));
  chunk += type;
  chunk += data;
  uLong crc = crc32(0, nullptr, 0);
  // The checksum covers type and data but not the length, hence the skipped four bytes.
  crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data() + 4), chunk.size() - 4);
  append_big_endian(chunk, static_cast<std::uint32_t>(crc));
  return chunk;
}

std::string png_header(const PngShape& shape) {
  std::string data;
  append_big_endian(data, shape.width);
  append_big_endian(data, shape.height);
  data += static_cast<char>(shape.bit_depth);
  data += static_cast<char>(shape.color_type);
  data += '\0';  // deflate
  data += '\0';  // adaptive filtering
  data += static_cast<char>(shape.interlaced ? 1 : 0);
  return png_chunk("IHDR", data);
}

std::string deflated(std::string_view bytes) {
  // Goes in as the room available and comes back as the length used, to which the string is then
  // cut.
  uLongf size = compressBound(bytes.size());
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("compress2 failed");
  }
  out.resize(size);
  return out;
}

// Extra chunks go in unchanged between header and data, so they must already be framed as by
// png_chunk. Zero samples also mean alpha 0 for types 4 and 6, and palette entry 0 for type 3.
std::string black_png(const PngShape& shape, const std::vector<std::string>& extra_chunks) {
  std::string png(kPngSignature);
  png += png_header(shape);
  for (const auto& chunk : extra_chunks) png += chunk;
  png += png_chunk("IDAT", deflated(black_scanlines(shape)));
  png += png_chunk("IEND", "");
  return png;
}

// Asks `sample` for picture coordinates in stored order, which when interlaced means pass by pass,
// not top to bottom. Rows are compressed as they are made, so the raw picture is never held whole.
std::string png_image(const PngShape& shape, const PngSample& sample,
                      const std::vector<std::string>& extra_chunks) {
  struct Pass {
    std::uint32_t x, y, step_x, step_y;
  };
  constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  constexpr Pass kWhole[] = {{0, 0, 1, 1}};
  const int channels = channels_of(shape.color_type);
  StreamDeflater deflater;
  std::string row;
  for (const Pass& pass :
       shape.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole)) {
    // A pass without columns has no rows either.
    if (pass.x >= shape.width) continue;
    for (std::uint32_t y = pass.y; y < shape.height; y += pass.step_y) {
      row.assign(1, '\0');  // no filter
      SamplePacker packer(row, shape.bit_depth);
      for (std::uint32_t x = pass.x; x < shape.width; x += pass.step_x) {
        for (int channel = 0; channel < channels; ++channel) packer.put(sample(x, y, channel));
      }
      // The next row must start on a fresh byte.
      packer.flush();
      deflater.add(row);
    }
  }
  std::string png(kPngSignature);
  png += png_header(shape);
  for (const auto& chunk : extra_chunks) png += chunk;
  png += png_chunk("IDAT", deflater.finish());
  png += png_chunk("IEND", "");
  return png;
}

std::string png_claiming(std::uint32_t width, std::uint32_t height) {
  std::string png(kPngSignature);
  png += png_header({width, height, 8, 6, false});
  // One row of 16 RGBA pixels, 65 bytes, whatever size the header claims.
  png += png_chunk("IDAT", deflated(std::string(1 + 16 * 4, '\0')));
  png += png_chunk("IEND", "");
  return png;
}

std::string gif_claiming(std::uint16_t width, std::uint16_t height) {
  std::string gif = "GIF89a";
  append_little_endian(gif, width, 2);
  append_little_endian(gif, height, 2);
  gif += "\x80\x00\x00"sv;              // a global colour table of two entries
  gif += "\x00\x00\x00\xff\xff\xff"sv;  // black and white
  gif += ',';
  append_little_endian(gif, 0, 4);  // at the top left
  append_little_endian(gif, width, 2);
  append_little_endian(gif, height, 2);
  gif += '\0';
  // Minimum code size 2: clear code, one black pixel, end of information.
  gif += "\x02\x02\x44\x01\x00"sv;
  gif += ';';
  return gif;
}

std::string gif_with_frame(std::uint16_t screen_width, std::uint16_t screen_height,
                           const GifFrame& frame) {
  constexpr std::uint32_t kClear = 4;
  constexpr std::uint32_t kEnd = 5;
  CodeWriter codes;
  // A clear before each pixel keeps the table empty, so the codes stay three bits wide. The pixel
  // count is independent of the frame's width and height, so the data can be too short or too long
  // for it.
  for (std::size_t pixel = 0; pixel < frame.pixels; ++pixel) {
    codes.put(kClear, 3);
    // Pixels 0 to 2 get colour 0, 3 to 5 colour 1, 6 to 8 colour 0 again; the count runs on across
    // rows.
    codes.put(pixel / 3 % 2, 3);  // stripes three pixels wide
  }
  if (frame.pixels == 0) codes.put(kClear, 3);
  codes.put(kEnd, 3);
  std::string gif = gif_screen(screen_width, screen_height, 1);
  gif += "!\xf9\x04\x00\x00\x00\x00\x00"sv;  // graphic control: no delay, no transparency
  gif += gif_image(frame, 2, codes.finish());
  gif += ';';
  return gif;
}

std::string with_gif_pixel_bits(std::string gif, char bits) {
  // The code size follows the image descriptor, the only ',' in such a file.
  gif[gif.find(',') + 10] = bits;
  return gif;
}

std::string gif_without_frame(std::uint16_t width, std::uint16_t height) {
  return gif_screen(width, height, 1) + ";";
}

std::string gif_compressed(std::uint16_t width, std::uint16_t height) {
  // The top half in one colour, the rest in a pseudo-random pattern that fills the table.
  std::vector<std::uint8_t> pixels(std::size_t{width} * height);
  // A fixed seed gives the same picture on each call.
  std::uint32_t state = 12345;
  for (std::size_t at = pixels.size() / 2; at < pixels.size(); ++at) {
    state = state * 1103515245 + 12345;
    // Two bits give 0 to 3, matching the four-entry colour table below.
    pixels[at] = static_cast<std::uint8_t>(state >> 16 & 3);
  }
  std::string gif = gif_screen(width, height, 2);
  gif += gif_image({0, 0, width, height, pixels.size()}, 2, lzw_codes(pixels, 2));
  gif += ';';
  return gif;
}

std::string bmp_claiming(std::int32_t width, std::int32_t height, std::size_t pixel_bytes) {
  // Rows are padded to four bytes: three pixels take 9 bytes, stored as 12.
  const std::uint32_t row_bytes = (static_cast<std::uint32_t>(width) * 3 + 3) / 4 * 4;
  // A negative height stores the rows from the top down.
  const std::uint32_t image_bytes =
      row_bytes * static_cast<std::uint32_t>(height < 0 ? -height : height);
  std::string bmp = "BM";
  append_little_endian(bmp, 54 + image_bytes, 4);  // the size it would have whole
  append_little_endian(bmp, 0, 4);
  append_little_endian(bmp, 54, 4);  // pixels right after the headers
  append_little_endian(bmp, 40, 4);  // BITMAPINFOHEADER
  append_little_endian(bmp, static_cast<std::uint32_t>(width), 4);
  // A negative height is stored in two's complement, -2 as fe ff ff ff.
  append_little_endian(bmp, static_cast<std::uint32_t>(height), 4);
  append_little_endian(bmp, 1, 2);   // planes
  append_little_endian(bmp, 24, 2);  // bits per pixel
  append_little_endian(bmp, 0, 4);   // uncompressed
  append_little_endian(bmp, image_bytes, 4);
  append_little_endian(bmp, 2835, 4);  // 72 dpi
  append_little_endian(bmp, 2835, 4);
  append_little_endian(bmp, 0, 4);
  append_little_endian(bmp, 0, 4);
  // The body has the length the caller asks for, regardless of the size claimed above.
  bmp += std::string(pixel_bytes, '\x7f');
  return bmp;
}

}  // namespace testing_support
