// What gets recorded, and as what, told from the bytes alone.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "clip_kind.hpp"
#include "image_bytes.hpp"

namespace teskpick {
namespace {

using namespace std::string_literals;

TEST(ClassifyClip, TellsTextImagesAndWhatIsSkipped) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<ClipKind> want;
  };
  const Case cases[] = {
      {"text", "hello", ClipKind::Text},
      {"text with surrounding white space", "  two\nlines \n", ClipKind::Text},
      {"text with a zero byte", "a\0b"s, ClipKind::Text},
      {"zero-width space is not white space", "\u200b", ClipKind::Text},
      {"text that begins like a GIF", "GIF89a is the animated one", ClipKind::Text},
      {"text that begins like a bitmap", "BMW 320d, first registered 1990", ClipKind::Text},
      {"text that begins like a WebP", "RIFF1234WEBP", ClipKind::Text},
      {"PNG", testing_record::kPng, ClipKind::Png},
      {"JPEG", testing_record::kJpeg, ClipKind::Jpeg},
      {"GIF", testing_record::kGif, ClipKind::Gif},
      {"WebP", testing_record::kWebp, ClipKind::Webp},
      {"BMP", testing_record::kBmp, ClipKind::Bmp},
      {"empty", "", std::nullopt},
      {"ASCII white space", " \t\r\n\f", std::nullopt},
      {"Unicode white space", "\u00a0\u2003\u3000\u2028", std::nullopt},
      {"invalid byte", "\xff\xfe text", std::nullopt},
      {"lone continuation byte", "abc\x80", std::nullopt},
      {"overlong slash", "\xc0\xaf", std::nullopt},
      {"surrogate", "\xed\xa0\x80", std::nullopt},
      {"cut-off PNG signature", "\x89PNG\r\n\x1a", std::nullopt},
      {"binary after BM without a bitmap header", "BM\xff\xff\xff\xff\0\0\0\0"s, std::nullopt},
  };
  for (const auto& [name, bytes, want] : cases) {
    EXPECT_EQ(classify_clip(bytes), want) << name;
  }
}

TEST(ClassifyClip, EachKindHasItsMimeType) {
  struct Case {
    ClipKind kind;
    const char* mime_type;
  };
  const Case cases[] = {
      {ClipKind::Text, "text/plain;charset=utf-8"},
      {ClipKind::Png, "image/png"},
      {ClipKind::Jpeg, "image/jpeg"},
      {ClipKind::Gif, "image/gif"},
      {ClipKind::Webp, "image/webp"},
      {ClipKind::Bmp, "image/bmp"},
  };
  for (const auto& [kind, mime_type] : cases) EXPECT_EQ(mime_type_of(kind), mime_type);
}

}  // namespace
}  // namespace teskpick
