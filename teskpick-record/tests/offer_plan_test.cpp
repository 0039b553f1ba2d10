// What of a copy's offer is read, within which bounds, and what of it is kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "watch/offer_plan.hpp"

namespace teskpick {
namespace {

using namespace std::string_literals;
using Names = std::vector<std::string>;

// Far below the 128 MiB bound the image cases expect and the 16 MiB one of the other reads, so a
// max_bytes of 1000 in a result can have come from the text limit alone.
constexpr std::int64_t kTextLimit = 1000;

// The names each planned read asks for, in order.
Names read_names(const std::vector<FormatRead>& reads) {
  // Takes read_as and not names, so a read that stands for several offered names counts once,
  // under the name it is asked for by.
  Names names;
  for (const auto& read : reads) names.push_back(read.read_as);
  return names;
}

// For text, names gathers the offered UTF-8 text names in offer order without repeats, while
// read_as is the best of them. The rank runs from text/plain with charset=utf-8 in any letter
// case, through UTF8_STRING, text/plain and STRING, down to TEXT. So {"TEXT", "STRING"} is read as
// STRING yet keeps both names. An image or URI list row carries just the name it is read as, even
// with other images offered beside it.
TEST(PlanOffer, TheRowIsTextThenPngThenAConvertedImageThenAUriList) {
  struct Case {
    Names offered;
    std::optional<std::string> read_as;  // none: nothing recorded
    Names names;
    std::size_t max_bytes;
  };
  // In the image cases without a PNG, the first convertible name offered wins: BMP after an SVG,
  // WebP before a JPEG. SVG and TIFF give no row. The image bound is 128u << 20, that is 134217728
  // bytes, whatever the text limit is.
  const Case cases[] = {
      {{"TEXT", "STRING", "text/plain", "UTF8_STRING", "text/plain;charset=utf-8"},
       "text/plain;charset=utf-8",
       {"TEXT", "STRING", "text/plain", "UTF8_STRING", "text/plain;charset=utf-8"},
       kTextLimit},
      {{"TEXT", "STRING", "text/plain", "UTF8_STRING"},
       "UTF8_STRING",
       {"TEXT", "STRING", "text/plain", "UTF8_STRING"},
       kTextLimit},
      {{"TEXT", "STRING", "text/plain"},
       "text/plain",
       {"TEXT", "STRING", "text/plain"},
       kTextLimit},
      {{"TEXT", "STRING"}, "STRING", {"TEXT", "STRING"}, kTextLimit},
      {{"TEXT"}, "TEXT", {"TEXT"}, kTextLimit},
      {{"UTF8_STRING", "text/plain;charset=UTF-8"},
       "text/plain;charset=UTF-8",
       {"UTF8_STRING", "text/plain;charset=UTF-8"},
       kTextLimit},
      {{"text/plain;charset=Utf-8", "text/plain;charset=utf-8"},
       "text/plain;charset=Utf-8",
       {"text/plain;charset=Utf-8", "text/plain;charset=utf-8"},
       kTextLimit},
      {{"image/png", "text/html", "STRING"}, "STRING", {"STRING"}, kTextLimit},
      {{"text/plain", "text/plain"}, "text/plain", {"text/plain"}, kTextLimit},
      {{"image/jpeg", "image/png"}, "image/png", {"image/png"}, 128u << 20},
      {{"image/svg+xml", "image/bmp", "image/gif", "image/webp"},
       "image/bmp",
       {"image/bmp"},
       128u << 20},
      {{"image/webp", "image/jpeg"}, "image/webp", {"image/webp"}, 128u << 20},
      {{"x-special/gnome-copied-files", "text/uri-list", "image/svg+xml"},
       "text/uri-list",
       {"text/uri-list"},
       kTextLimit},
      // Only UTF-8 is text the row takes.
      {{"text/plain;charset=utf-16", "text/plain;charset=utf-8;format=flowed", "text/html"},
       std::nullopt,
       {},
       0},
      {{"image/svg+xml", "image/tiff", "application/x-kde-cutselection"}, std::nullopt, {}, 0},
      {{"TARGETS", "TIMESTAMP", "x-kde-passwordManagerHint"}, std::nullopt, {}, 0},
      {{}, std::nullopt, {}, 0},
  };
  for (const auto& [offered, read_as, names, max_bytes] : cases) {
    const auto plan = plan_offer(offered, kTextLimit);
    const auto what = testing::PrintToString(offered);
    // The continue is needed as well as the check: the lines below dereference main, which is
    // empty for these cases.
    if (!read_as) {
      EXPECT_FALSE(plan.main.has_value()) << what;
      // A copy that is not recorded costs no read at all.
      EXPECT_EQ(read_names(plan.others), Names{}) << what;
      continue;
    }
    ASSERT_TRUE(plan.main.has_value()) << what;
    EXPECT_EQ(plan.main->read_as, *read_as) << what;
    EXPECT_EQ(plan.main->names, names) << what;
    EXPECT_EQ(plan.main->max_bytes, max_bytes) << what;
    // The plan's deadline is a length of time, not a point on the clock, so it can be compared
    // with a plain duration.
    EXPECT_EQ(plan.main->deadline, std::chrono::seconds(5)) << what;
  }
}

TEST(PlanOffer, TextIsBoundedByTheTextLimit) {
  // A limit of 5 << 20 passes through as 5242880. A negative one must be clamped to 0 before it
  // becomes a std::size_t, or -7 would wrap to a bound close to the type's maximum.
  const std::pair<std::int64_t, std::size_t> cases[] = {
      {1, 1}, {5 << 20, 5u << 20}, {0, 0}, {-7, 0}};
  for (const auto& [limit, max_bytes] : cases) {
    // The URI list is bounded as text is. A limit of 0 or less still yields a planned main read,
    // with room for no bytes, and not an empty plan.
    for (const Names& offered : {Names{"UTF8_STRING"}, Names{"text/uri-list"}}) {
      const auto plan = plan_offer(offered, limit);
      ASSERT_TRUE(plan.main.has_value()) << offered.front();
      EXPECT_EQ(plan.main->max_bytes, max_bytes) << offered.front() << " within " << limit;
    }
  }
}

// Beside the row, every other usable name is read once, in offer order, on its own.
TEST(PlanOffer, ReadsEveryOtherNameOnceInOfferOrder) {
  struct Case {
    Names offered;
    Names others;
  };
  // In the first case text/plain and UTF8_STRING belong to the row's read, and the second
  // text/html and image/png are repeats, which leaves four names. UTF-16 text cannot be the row
  // but is still read beside it. Images that lost to the row's image are read too: with a PNG as
  // the row, the JPEG and the BMP stay in the list.
  const Case cases[] = {
      {{"text/html", "text/plain", "image/png", "text/html", "UTF8_STRING", "text/uri-list",
        "image/png", "text/plain;charset=utf-16"},
       {"text/html", "image/png", "text/uri-list", "text/plain;charset=utf-16"}},
      {{"image/jpeg", "image/png", "text/html", "image/bmp"},
       {"image/jpeg", "text/html", "image/bmp"}},
      {{"image/gif", "image/jpeg"}, {"image/jpeg"}},
      {{"text/uri-list", "x-special/gnome-copied-files", "application/x-kde-cutselection"},
       {"x-special/gnome-copied-files", "application/x-kde-cutselection"}},
      {{"TARGETS", "MULTIPLE", "SAVE_TARGETS", "TIMESTAMP", "DELETE", "INSERT_PROPERTY",
        "INSERT_SELECTION", "x-kde-passwordManagerHint", "text/plain"},
       {}},
      {{"STRING"}, {}},
      {{"image/png"}, {}},
  };
  for (const auto& [offered, others] : cases) {
    const auto plan = plan_offer(offered, kTextLimit);
    const auto what = testing::PrintToString(offered);
    EXPECT_EQ(read_names(plan.others), others) << what;
    for (const auto& read : plan.others) {
      // One name to a read, even where two formats may turn out to hold the same bytes: that is
      // known only after reading, and formats_to_keep merges them then.
      EXPECT_EQ(read.names, Names{read.read_as}) << what;
      // 16u << 20 is 16777216 bytes. Both this bound and the one-second deadline are tighter than
      // those of an image row, which gets 128 MiB and five seconds.
      EXPECT_EQ(read.max_bytes, 16u << 20) << read.read_as;
      EXPECT_EQ(read.deadline, std::chrono::seconds(1)) << read.read_as;
    }
  }
}

// Real names pass however odd they look, LibreOffice's spaces and quotes too; what no
// program asks for, what would garble a line, and what is asked for only to act is never
// read.
TEST(PlanOffer, ReadsUsableNamesOnly) {
  struct Case {
    std::string name;
    bool read;
  };
  // The length limit is 255 bytes inclusive. Names must be well-formed UTF-8: an accented letter
  // passes, while a lone \xe9 or a cut-off \xc3 does not. Some well-formed characters are refused
  // as well, among them control characters, the no-break space, the line separator and the
  // right-to-left override. A plain space is accepted inside a name but not at either end. The s
  // suffix keeps the NUL in its literal.
  const Case cases[] = {
      {"x-special/gnome-copied-files", true},
      {"application/x-kde-cutselection", true},
      {"text/_moz_htmlcontext", true},
      {"chromium/x-web-custom-data", true},
      {"application/vnd.oasis.opendocument.text", true},
      {"image/svg+xml", true},
      {"text/html;charset=utf-8", true},
      {"text/html; charset=utf-8", true},
      {"application/x-openoffice-embed-source-xml;windows_formatname=\"Star Embed Source (XML)\"",
       true},
      {"application/x-openoffice-objectdescriptor-xml;windows_formatname=\"Star Object Descriptor "
       "(XML)\";displayname=\"file:///tmp/R\u00e9sum\u00e9.odt\"",
       true},
      {"Kingsoft WPS 9.0 Format", true},
      {std::string(255, 'a'), true},
      {std::string(256, 'a'), false},
      {"", false},
      {"text/html ", false},
      {" text/html", false},
      {" ", false},
      {"text/html\n", false},
      {"text/html\r\napplication/evil", false},
      {"text/\thtml", false},
      {"text/html\0"s, false},
      {"text/html\x7f", false},
      {"text/html\u0085", false},
      {"text/\u00a0html", false},
      {"text/html\u2028", false},
      {"text/\u202ehtml", false},
      {"text/h\xe9tml", false},
      {"text/html\xc3", false},
      {"TARGETS", false},
      {"MULTIPLE", false},
      {"SAVE_TARGETS", false},
      {"TIMESTAMP", false},
      {"DELETE", false},
      {"INSERT_PROPERTY", false},
      {"INSERT_SELECTION", false},
      {"x-kde-passwordManagerHint", false},
  };
  for (const auto& [name, read] : cases) {
    // The text name put first gives every case a row, and no case repeats it, so others can hold
    // the tested name or nothing.
    const auto plan = plan_offer({"text/plain;charset=utf-8", name}, kTextLimit);
    EXPECT_EQ(read_names(plan.others), read ? Names{name} : Names{}) << '"' << name << '"';
    ASSERT_TRUE(plan.main.has_value()) << name;
    EXPECT_EQ(plan.main->names, Names{"text/plain;charset=utf-8"}) << name;
  }
}

TEST(PlanOffer, ReadsTheFirst24OthersOfAnyOffer) {
  // None of these four may use up one of the 24 places: two are skipped names, one is the row's
  // and one is empty.
  Names offered{"TARGETS", "text/plain", "x-kde-passwordManagerHint", ""};
  Names first;
  // Each name is offered twice, and the expected list runs from x-extra-0 to x-extra-23. If
  // repeats counted towards the limit, it would stop at x-extra-11.
  for (int i = 0; i < 500; ++i) {
    auto name = "application/x-extra-" + std::to_string(i);
    if (i < 24) first.push_back(name);
    offered.push_back(name);
    // The move has to come last, since both earlier push_back calls still copy from name.
    offered.push_back(std::move(name));
  }
  EXPECT_EQ(read_names(plan_offer(offered, kTextLimit).others), first);
}

TEST(PlanOffer, TheHintIsNotedApartAndReadAlone) {
  struct Case {
    Names offered;
    bool hint;
    bool main;
  };
  // The hint is found wherever it stands in the offer, but its spelling is matched by case: the
  // all-lowercase variant does not set it. Offered alone, it is noted without giving a row.
  const Case cases[] = {
      {{"x-kde-passwordManagerHint", "text/plain", "text/html"}, true, true},
      {{"text/plain", "x-kde-passwordManagerHint"}, true, true},
      {{"x-kde-passwordManagerHint"}, true, false},
      {{"text/plain", "x-kde-passwordmanagerhint"}, false, true},
      {{"text/plain"}, false, true},
  };
  for (const auto& [offered, hint, main] : cases) {
    const auto plan = plan_offer(offered, kTextLimit);
    const auto what = testing::PrintToString(offered);
    EXPECT_EQ(plan.hint, hint) << what;
    EXPECT_EQ(plan.main.has_value(), main) << what;
    // The test of main comes first so that an empty one is not dereferenced, as happens when the
    // hint is the whole offer.
    EXPECT_FALSE(plan.main && plan.main->read_as == kPasswordManagerHint) << what;
    for (const auto& read : plan.others) EXPECT_NE(read.read_as, kPasswordManagerHint) << what;
  }
  const auto read = hint_read();
  // Spelled out here and not taken from kPasswordManagerHint, so that a change to the constant
  // fails the test.
  EXPECT_EQ(read.read_as, "x-kde-passwordManagerHint");
  EXPECT_EQ(read.names, Names{"x-kde-passwordManagerHint"});
  EXPECT_EQ(read.max_bytes, 64u);
  EXPECT_EQ(read.deadline, std::chrono::milliseconds(500));
}

// The hint offered with no value is the mark too: GTK 4 offers it but closes its pipe
// unwritten.
TEST(HintSaysSecret, SecretOrNoValueWithTrailingEndsAside) {
  // Spaces, tabs, line ends and NULs are dropped from the end only, so " secret" is not the mark
  // while " \n\0" shrinks to nothing and is. The s suffix matters: without it "\0public" would
  // reach the function as an empty string, which counts as secret, and "secret\0x" as plain
  // "secret".
  const std::pair<std::string, bool> cases[] = {
      {"secret", true},  {"secret\0"s, true},  {"secret\n", true},    {"secret \t\r\n\0\0"s, true},
      {"", true},        {"\0"s, true},        {" \n\0"s, true},      {"Secret", false},
      {"SECRET", false}, {" secret", false},   {"secrets", false},    {"secret\0x"s, false},
      {"public", false}, {"\0public"s, false}, {"not secret", false},
  };
  for (const auto& [bytes, secret] : cases) {
    EXPECT_EQ(hint_says_secret(bytes), secret) << testing::PrintToString(bytes);
  }
}

// The kept formats as plain values, for comparison and printing.
using Kept = std::vector<std::pair<Names, std::optional<std::string>>>;

// An entry without data stands for the row's own bytes, which the row already gives back. It stays
// distinct from an entry with empty data, a real format of no bytes.
Kept plain(const std::vector<EntryFormat>& formats) {
  Kept kept;
  for (const auto& format : formats) kept.emplace_back(format.mime_types, format.data);
  return kept;
}

TEST(FormatsToKeep, MergesIdenticalBytesAndKeepsNothingTheRowGivesBack) {
  struct Case {
    const char* what;
    Names main_names;
    std::vector<ReadFormat> others;
    Kept want;
  };
  const Names text{"text/plain", "UTF8_STRING"};
  // When anything is kept beside the row, the row's names come first, without data. When nothing
  // else is left the result is empty, even if another name had joined the row. In the case with
  // "<i>", "<b>" and "x", UTF8_STRING and text/plain already belong to the row and text/html is
  // taken by "<i>", so "<b>" and "x" have no name left and are dropped.
  const Case cases[] = {
      {"only the text", text, {}, {}},
      {"a lone PNG", {"image/png"}, {}, {}},
      {"HTML beside the text",
       text,
       {{{"text/html"}, "<b>row</b>"}},
       {{text, std::nullopt}, {{"text/html"}, "<b>row</b>"}}},
      {"the row's bytes under another name go with the row",
       text,
       {{{"text/html"}, "<b>row</b>"}, {{"text/x-moz-url"}, "row"}},
       {{{"text/plain", "UTF8_STRING", "text/x-moz-url"}, std::nullopt},
        {{"text/html"}, "<b>row</b>"}}},
      {"nothing but the row's bytes", text, {{{"text/x-moz-url"}, "row"}}, {}},
      {"identical others are one format, in the order first seen",
       {"text/uri-list"},
       {{{"x-special/gnome-copied-files"}, "copy\nfile:///a"},
        {{"text/html"}, "<a>"},
        {{"application/x-kde-cutselection"}, "0"},
        {{"x-special/nautilus-clipboard"}, "copy\nfile:///a"}},
       {{{"text/uri-list"}, std::nullopt},
        {{"x-special/gnome-copied-files", "x-special/nautilus-clipboard"}, "copy\nfile:///a"},
        {{"text/html"}, "<a>"},
        {{"application/x-kde-cutselection"}, "0"}}},
      {"an empty format is a format",
       {"image/png"},
       {{{"text/html"}, ""}},
       {{{"image/png"}, std::nullopt}, {{"text/html"}, ""}}},
      {"a name stands for the bytes it came with first",
       text,
       {{{"text/html", "UTF8_STRING"}, "<i>"}, {{"text/html"}, "<b>"}, {{"text/plain"}, "x"}},
       {{text, std::nullopt}, {{"text/html"}, "<i>"}}},
      {"no name twice",
       {"STRING", "STRING"},
       {{{"text/html", "text/html"}, "<i>"}, {{"text/rtf"}, "<i>"}},
       {{{"STRING"}, std::nullopt}, {{"text/html", "text/rtf"}, "<i>"}}},
      {"a format with no name is dropped", text, {{{}, "<i>"}}, {}},
  };
  for (const auto& [what, main_names, others, want] : cases) {
    // Every case uses "row" as the row's bytes, also where its name is an image's or a URI list's:
    // the merging compares bytes and does not interpret them. The comparison covers the order of
    // the formats and of the names within each.
    EXPECT_EQ(plain(formats_to_keep(main_names, "row", others)), want) << what;
  }
}

}  // namespace
}  // namespace teskpick
