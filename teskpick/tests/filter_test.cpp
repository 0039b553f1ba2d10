#include "filter.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>
#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "scoped_env.hpp"

namespace teskpick {
namespace {

ClipEntry text_entry(std::int64_t id, std::optional<std::string> content,
                     std::string mime_type = "text/plain") {
  ClipEntry entry;
  entry.id = id;
  entry.mime_type = std::move(mime_type);
  entry.content = std::move(content);
  return entry;
}

ClipEntry image_entry(std::int64_t id, std::string mime_type,
                      std::optional<std::string> content = std::nullopt) {
  ClipEntry entry = text_entry(id, std::move(content), std::move(mime_type));
  entry.image_path = "/history/images/" + std::to_string(id);
  return entry;
}

// The ids of the entries a pass shows, in list order.
std::vector<std::int64_t> shown(const std::vector<ClipEntry>& entries, const std::string& query,
                                Category category) {
  std::vector<std::int64_t> ids;
  for (const auto& entry : entries) {
    if (row_visible(&entry, false, query, category)) ids.push_back(entry.id);
  }
  return ids;
}

TEST(LowerCase, FullDefaultMapping) {
  const std::pair<std::string, std::string> cases[] = {
      {"MiXeD Case 123", "mixed case 123"},
      {"ΟΔΟΣ", "οδος"},                      // word-final capital sigma becomes ς
      {"ΟΔΟΣ ΚΑΙ ΣΟΦΙΑ", "οδος και σοφια"},  // a sigma within or before a word stays σ
      {"İ", "i\xcc\x87"},                    // one character becomes two: i + combining dot above
      {"KIRMIZI", "kirmizi"},
      {"ÀÉÎ", "àéî"},
      {"", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(lower_case(text), want) << text;
}

// A file manager's copy of these files, in /home/u.
std::string uri_list(const std::vector<std::string>& names) {
  std::string list = "# copied\r\n";
  for (const auto& name : names) list += "file:///home/u/" + name + "\r\n";
  return list;
}

// More names than a row shows: the last is left out of the row's text.
std::vector<std::string> many_names() {
  std::vector<std::string> names(12, "holiday-photo.jpg");
  names.push_back("Zebra.png");
  return names;
}

class CategoryQueryTable : public testing::Test {
 protected:
  const std::vector<ClipEntry> entries_ = {
      text_entry(1, "Hello World\nsecond LINE"),
      text_entry(2, std::nullopt),
      image_entry(3, "image/png", "hello"),
      text_entry(4, "an image label", "image"),  // five bytes, no slash: not an image
      text_entry(5, "<b>HELLO</b>", "text/html"),
      text_entry(6, "ΟΔΟΣ"),
      image_entry(7, "image/jpeg"),
      text_entry(8, uri_list({"Report.pdf", "notes%20draft.txt"}), "text/uri-list"),
      text_entry(9, "https://example.com/page\r\n", "text/uri-list"),  // no file: as text
      text_entry(10, uri_list(many_names()), "text/uri-list"),
  };
};

TEST_F(CategoryQueryTable, EveryCategoryAndQuery) {
  using Ids = std::vector<std::int64_t>;
  const struct {
    Category category;
    std::string query;
    Ids want;
  } cases[] = {
      {Category::All, "", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {Category::Text, "", {1, 2, 4, 5, 6, 8, 9, 10}},
      {Category::Images, "", {3, 7}},
      {Category::Images, "hello", {3, 7}},  // the query plays no part
      {Category::Images, "nothing matches this", {3, 7}},
      {Category::All, "HELLO", {1, 5}},  // the image's own "hello" does not count
      {Category::Text, "hElLo", {1, 5}},
      {Category::All, "second line", {1}},  // found after the first line
      {Category::All, " ", {1, 4, 8, 10}},
      {Category::All, "image", {4}},  // the MIME type is never searched
      {Category::All, "text/plain", {}},
      {Category::All, "οδος", {6}},
      {Category::All, "ΟΔΟΣ", {6}},
      {Category::All, "ΟΔΟ", {6}},
      {Category::All, "οδοσ", {}},  // the content lowers to a final ς, not σ
      // A file copy by the names it lists, every one; a list of links by its text.
      {Category::All, "report", {8}},
      {Category::Text, "NOTES DRAFT", {8}},
      {Category::All, "2 files: report.pdf, notes", {8}},
      {Category::All, "zebra", {10}},  // beyond what the row shows
      {Category::All, "file://", {}},
      {Category::All, "/home/u", {}},
      {Category::All, "%20", {}},
      {Category::All, "copied", {}},  // the list's comment
      {Category::All, "example.com/page", {9}},
      {Category::Text, "zzz", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(entries_, c.query, c.category), c.want)
        << "category " << static_cast<int>(c.category) << " query '" << c.query << "'";
  }
}

// Under Pinned only the pinned entries, searched as All searches; the other chips do
// not care for pins.
TEST_F(CategoryQueryTable, PinnedShowsThePinnedEntriesAsAllWould) {
  const std::vector<std::int64_t> pinned{1, 3, 5, 7};
  const auto shown_pinned = [&](const std::string& query, Category category) {
    std::vector<std::int64_t> ids;
    for (const auto& entry : entries_) {
      if (row_visible(&entry, false, query, category, std::ranges::contains(pinned, entry.id))) {
        ids.push_back(entry.id);
      }
    }
    return ids;
  };
  using Ids = std::vector<std::int64_t>;
  EXPECT_EQ(shown_pinned("", Category::Pinned), (Ids{1, 3, 5, 7}));
  EXPECT_EQ(shown_pinned("hello", Category::Pinned), (Ids{1, 5}));
  EXPECT_EQ(shown_pinned("οδος", Category::Pinned), Ids{}) << "6 matches but is not pinned";
  EXPECT_EQ(shown_pinned("", Category::All), (Ids{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(shown_pinned("", Category::Images), (Ids{3, 7}));
  EXPECT_EQ(shown(entries_, "", Category::Pinned), Ids{}) << "nothing pinned, nothing shown";
}

TEST_F(CategoryQueryTable, DeletedOrMissingEntriesStayHidden) {
  for (const auto category : {Category::All, Category::Text, Category::Images, Category::Pinned}) {
    for (const std::string query : {"", "hello"}) {
      EXPECT_FALSE(row_visible(nullptr, false, query, category, true));
      for (const auto& entry : entries_) {
        EXPECT_FALSE(row_visible(&entry, true, query, category, true)) << entry.id;
      }
    }
  }
}

// The search finds what lowering both the text and the query would, whatever the text's
// size: within and across the words the text is looked at by, at its very end, and where
// a character of the text or of the query lowers to ASCII.
TEST(ContentMatches, FindsWhatLoweringBothWould) {
  const std::string filler(37, 'x');
  const struct {
    std::string content;
    std::string query;
    bool matches;
  } cases[] = {
      {"Hello World", "WORLD", true},
      {"Hello World", "world!", false},
      {filler + "NeedLE" + filler, "nEEdle", true},
      {filler + filler + "Needle", "needle", true},
      {filler + "needl", "needle", false},
      {"ab", "abc", false},
      {"@[\\]^", "`{|}~", false},  // a step of 32 apart, but not letters
      {std::string("a\0B", 3), std::string("A\0b", 3), true},
      {"kiln", "\u212a", true},                // the Kelvin sign lowers to k
      {"\u212aELVIN " + filler, "kel", true},  // in the text too
      {"STRASSE", "STRA\u1e9eE", false},       // the capital sharp s lowers to ß
      {filler + "I", "\u0130", false},         // İ lowers to i and a dot above
  };
  for (const auto& [content, query, matches] : cases) {
    const auto entry = text_entry(1, content);
    EXPECT_EQ(content_matches(entry, query), matches) << content << " / " << query;
    EXPECT_EQ(lower_case(content).find(lower_case(query)) != std::string::npos, matches)
        << "as lowering both would: " << content << " / " << query;
  }
}

// A Turkish session must not change how "I" lowers: ICU's default locale and the C
// library's locale are both switched to Turkish for the test.
class TurkishSession : public testing::Test {
 protected:
  void SetUp() override {
    env_.set("LANG", "tr_TR.UTF-8").set("LC_ALL", "tr_TR.UTF-8");
    if (const char* current = std::setlocale(LC_ALL, nullptr)) saved_c_locale_ = current;
    std::setlocale(LC_ALL, "tr_TR.UTF-8");  // absent from minimal systems; ICU's part holds
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    ASSERT_TRUE(U_SUCCESS(status));
  }
  void TearDown() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(saved_icu_locale_, status);
    std::setlocale(LC_ALL, saved_c_locale_.c_str());
  }

 private:
  testing_support::ScopedEnv env_;
  std::string saved_c_locale_ = "C";
  icu::Locale saved_icu_locale_ = icu::Locale::getDefault();
};

TEST_F(TurkishSession, CapitalIStillLowersToDottedI) {
  EXPECT_EQ(lower_case("KIRMIZI"), "kirmizi");
  const auto entry = text_entry(1, "KIRMIZI");
  EXPECT_TRUE(row_visible(&entry, false, "kirmizi", Category::All));
  EXPECT_TRUE(row_visible(&entry, false, "KIRMIZI", Category::Text));
  EXPECT_FALSE(row_visible(&entry, false, "kırmızı", Category::All));
}

}  // namespace
}  // namespace teskpick
