// Which rows a resident picker may show again, and which entries it must read whole.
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

EntrySummary text_summary(std::int64_t id, std::int64_t timestamp) {
  return {id, timestamp, "text/plain"};
}

using Plan = std::vector<std::optional<std::size_t>>;

// The ids the held entries' hashes name now, as the history would answer: the same ids
// unless a case says otherwise.
using Named = std::vector<std::optional<std::int64_t>>;

TEST(ReuseCandidates, HeldEntriesAreKnownByTheRowTheirHashNamesWhateverMovedAroundThem) {
  const std::vector<ClipEntry> before{text(3, 30, "c"), image(2, 20, "/i/b.png"), text(1, 10, "a")};
  std::vector<const ClipEntry*> held;
  for (const auto& entry : before) held.push_back(&entry);

  const EntrySummary image_summary{2, 20, "image/png"};
  const struct {
    const char* name;
    std::vector<EntrySummary> listed;
    Plan plan;
  } cases[] = {
      {"unchanged", {text_summary(3, 30), image_summary, text_summary(1, 10)}, {0, 1, 2}},
      {"a new entry on top, the oldest gone",
       {text_summary(4, 40), text_summary(3, 30), image_summary},
       {std::nullopt, 0, 1}},
      {"one deleted in between", {text_summary(3, 30), text_summary(1, 10)}, {0, 2}},
      {"moved to the top with a new time",
       {text_summary(1, 50), text_summary(3, 30), image_summary},
       {2, 0, 1}},
      {"the same id with another type is another entry",
       {{3, 30, "text/html"}, {2, 20, "image/jpeg"}},
       {std::nullopt, std::nullopt}},
      {"an id listed twice is served once",
       {text_summary(3, 30), text_summary(3, 30)},
       {0, std::nullopt}},
      {"nothing left", {}, {}},
  };
  const Named same{3, 2, 1};
  for (const auto& [name, listed, plan] : cases) {
    EXPECT_EQ(reuse_candidates(held, same, listed), plan) << name;
  }
  // A content copied again comes back under a new id, on top: its hash names that id.
  EXPECT_EQ(reuse_candidates(held, Named{3, 2, 7},
                             {text_summary(7, 50), text_summary(3, 30), image_summary}),
            (Plan{2, 0, 1}));
  // The id a held entry had now belongs to nothing it knows: its hash names no row (the
  // entry is gone), so a row listed under that id is read whole.
  EXPECT_EQ(reuse_candidates(held, Named{std::nullopt, 2, 1}, {text_summary(3, 30)}),
            (Plan{std::nullopt}));
  EXPECT_EQ(reuse_candidates({nullptr}, Named{3}, {text_summary(3, 30)}), (Plan{std::nullopt}))
      << "a row without an entry";
}

}  // namespace
}  // namespace teskpick
