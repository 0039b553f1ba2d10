/*
 * Checks the three strings a picker row is built from: the preview of its content, its age and the
 * label that joins them. Each test walks a table of inputs with the exact string wanted, and
 * prints the input or the wanted label when a case fails, so a new rule needs only a new line in
 * its table.
 */
#include "row_text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace teskpick {
namespace {

// A carriage return is dropped only as part of a CRLF break: with no line feed right after it, it
// stays in the preview. Spaces and tabs at the ends stay too.
TEST(PreviewText, FirstLineCutAt120Characters) {
  const std::string long_ascii(500, 'a');
  std::string long_wide;
  // The limit counts characters, not bytes, so 120 of these fill 240 bytes and none is split.
  for (int i = 0; i < 200; ++i) long_wide += "\xc3\xa9";  // é, two bytes each
  const std::pair<std::optional<std::string>, std::string> cases[] = {
      {std::nullopt, ""},
      {"", ""},
      {"first\r\nsecond", "first"},
      {"\nsecond", ""},
      {"ends in cr\r", "ends in cr\r"},
      {"a\rb\nc", "a\rb"},
      {"  spaced\t ", "  spaced\t "},
      {long_ascii, std::string(120, 'a')},
      {long_wide, long_wide.substr(0, 240)},
      {"\xf0\x9f\x98\x80" + long_ascii, "\xf0\x9f\x98\x80" + std::string(119, 'a')},
  };
  for (const auto& [content, want] : cases) {
    EXPECT_EQ(preview_text(content), want) << testing::PrintToString(content);
  }
}

// Times are in seconds and each unit rounds down: 3599 / 60 gives 59m, 86399 / 3600 gives 23h. For
// kMin to kMax the difference is held at 9223372036854775807, and divided by 86400 that gives the
// 106751991167300 days.
TEST(AgeText, Buckets) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const struct {
    std::int64_t timestamp;
    std::int64_t now;
    const char* want;
  } cases[] = {
      {1000, 1059, "just now"},
      {1000, 1060, "1m ago"},
      {1061, 1000, "just now"},  // stamped in the future
      {0, 61, "1m ago"},
      {0, 3599, "59m ago"},
      {0, 3600, "1h ago"},
      {0, 7199, "1h ago"},
      {0, 86399, "23h ago"},
      {0, 172800, "2d ago"},
      {kMin, kMax, "106751991167300d ago"},  // saturates instead of wrapping
      {kMax, kMin, "just now"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(age_text(c.timestamp, c.now), c.want) << c.timestamp << " " << c.now;
  }
}

// An empty preview takes its colon with it. A Files preview already names its kind, so no prefix
// is added.
TEST(RowLabel, KindPreviewAgeAndPin) {
  const struct {
    RowKind kind;
    const char* preview;
    const char* age;
    bool pinned;
    const char* want;
  } cases[] = {
      {RowKind::Text, "hello world", "5m ago", false, "Text: hello world, 5m ago"},
      {RowKind::Text, "hello world", "just now", true, "Text: hello world, just now, pinned"},
      {RowKind::Text, "a, b: c", "2h ago", false, "Text: a, b: c, 2h ago"},
      {RowKind::Text, "", "1d ago", false, "Text, 1d ago"},
      {RowKind::Text, "", "1d ago", true, "Text, 1d ago, pinned"},
      {RowKind::Image, "", "just now", false, "Image, just now"},
      {RowKind::Image, "", "3d ago", true, "Image, 3d ago, pinned"},
      {RowKind::Image, "image", "3d ago", false, "Image, 3d ago"},  // a preview is text's only
      {RowKind::Files, "3 files: report.pdf, a.png, b.txt", "2m ago", false,
       "3 files: report.pdf, a.png, b.txt, 2m ago"},
      {RowKind::Files, "1 file: a.png", "just now", true, "1 file: a.png, just now, pinned"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(row_label(c.kind, c.preview, c.age, c.pinned), c.want) << c.want;
  }
}

}  // namespace
}  // namespace teskpick
