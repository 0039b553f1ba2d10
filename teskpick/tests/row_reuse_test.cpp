// Which rows a resident picker shows again, and which it builds.
#include "row_reuse.hpp"

#include <gtest/gtest.h>

namespace teskpick {
namespace {

ClipEntry text(std::int64_t id, std::int64_t timestamp, const char* content) {
  return {id, timestamp, "text/plain", content, std::nullopt, "h" + std::to_string(id)};
}

ClipEntry image(std::int64_t id, std::int64_t timestamp, const char* path) {
  return {id, timestamp, "image/png", std::nullopt, path, "h" + std::to_string(id)};
}

// The same content as a new row: the recorder's way with a content copied again.
ClipEntry copied_again(ClipEntry entry, std::int64_t id, std::int64_t timestamp) {
  entry.id = id;
  entry.timestamp = timestamp;
  return entry;
}

using Plan = std::vector<std::optional<std::size_t>>;

TEST(ReusableRows, SameEntriesKeepTheirRowsWhateverMovedAroundThem) {
  const std::vector<ClipEntry> before{text(3, 30, "c"), image(2, 20, "/i/b.png"), text(1, 10, "a")};
  std::vector<const ClipEntry*> shown;
  for (const auto& entry : before) shown.push_back(&entry);

  ClipEntry edited = text(1, 10, "a, edited by another program");
  ClipEntry moved_image = image(2, 20, "/i/elsewhere.png");
  const struct {
    const char* name;
    std::vector<ClipEntry> fresh;
    Plan plan;
  } cases[] = {
      {"unchanged", before, {0, 1, 2}},
      {"a new entry on top, the oldest gone",
       {text(4, 40, "d"), text(3, 30, "c"), image(2, 20, "/i/b.png")},
       {std::nullopt, 0, 1}},
      {"one deleted in between", {text(3, 30, "c"), text(1, 10, "a")}, {0, 2}},
      {"copied again: a new row on top, with a new id and time",
       {copied_again(text(1, 10, "a"), 4, 50), text(3, 30, "c"), image(2, 20, "/i/b.png")},
       {2, 0, 1}},
      {"the same hash with other content is another entry",
       {text(3, 30, "c"), moved_image, edited},
       {0, std::nullopt, std::nullopt}},
      {"a content listed twice is served once",
       {text(3, 30, "c"), text(3, 30, "c")},
       {0, std::nullopt}},
      {"nothing left", {}, {}},
  };
  for (const auto& [name, fresh, plan] : cases) {
    EXPECT_EQ(reusable_rows(shown, fresh), plan) << name;
  }
  EXPECT_EQ(reusable_rows({nullptr}, {text(3, 30, "c")}), (Plan{std::nullopt}))
      << "a row without an entry";
}

}  // namespace
}  // namespace teskpick
