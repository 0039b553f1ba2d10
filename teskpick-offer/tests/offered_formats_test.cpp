// Which names an entry is offered under and which bytes each gives: every recorded
// format as it was, the entry alone when none was recorded, and plain text under the
// names X11 programs ask for it by.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "offered_formats.hpp"

namespace teskpick {
namespace {

using Offer = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kUtf8Text = "text/plain;charset=utf-8";

// Flattens the result to pairs of name and bytes in the order offered_formats gives them.
// Comparing two Offers is therefore sensitive to order as well as content: a case fails if the
// right names come in another sequence.
Offer offer_of(const EntryContent& entry) {
  Offer offer;
  for (const OfferedFormat& format : offered_formats(entry)) {
    offer.emplace_back(format.name, std::string(format.bytes));
  }
  return offer;
}

TEST(OfferedFormats, NamesCarryTheirRecordedBytes) {
  // The length is passed because the literal holds NULs: without it the string would end after the
  // 8 signature bytes instead of holding all 16.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const std::string html = "<b>Bold</b> and caf\xc3\xa9";
  const std::string uris = "file:///home/user/report.pdf\r\n";
  const std::string gnome = "copy\nfile:///home/user/report.pdf";
  struct Case {
    const char* name;
    EntryContent entry;
    Offer offered;
  };
  // A format with {} for its bytes stands for the entry's own content, as "text/plain" does in the
  // browser's copy. Recorded names come first in their order, then the missing text names. In the
  // case with "x11 text", UTF8_STRING is the first plain text, so the two names still free, the
  // UTF-8 MIME type and TEXT, get "x11 text" and not the entry's "own"; STRING is already recorded
  // and keeps "latin-1".
  const Case cases[] = {
      {"a text without formats is offered as wl-copy offers a text",
       {kUtf8Text, "a text", {}},
       {{kUtf8Text, "a text"},
        {"text/plain", "a text"},
        {"UTF8_STRING", "a text"},
        {"STRING", "a text"},
        {"TEXT", "a text"}}},
      {"an entry of another type without formats keeps its own name alone",
       {"text/uri-list", uris, {}},
       {{"text/uri-list", uris}}},
      {"an image without formats is its file's bytes as image/png",
       {"image/png", png, {}},
       {{"image/png", png}}},
      {"a browser's copy: the HTML as it was, the entry's text under every text name",
       {kUtf8Text,
        "Bold and caf\xc3\xa9",
        {{{"text/html"}, html}, {{kUtf8Text, "text/plain"}, {}}}},
       {{"text/html", html},
        {kUtf8Text, "Bold and caf\xc3\xa9"},
        {"text/plain", "Bold and caf\xc3\xa9"},
        {"UTF8_STRING", "Bold and caf\xc3\xa9"},
        {"STRING", "Bold and caf\xc3\xa9"},
        {"TEXT", "Bold and caf\xc3\xa9"}}},
      {"a file manager's copy gets no aliases",
       {"text/uri-list",
        uris,
        {{{"x-special/gnome-copied-files"}, gnome}, {{"text/uri-list"}, {}}}},
       {{"x-special/gnome-copied-files", gnome}, {"text/uri-list", uris}}},
      {"an image with formats: its file's bytes where a format has none",
       {"image/png", png, {{{"image/png"}, {}}, {{"text/html"}, "<img src=\"a.png\">"}}},
       {{"image/png", png}, {"text/html", "<img src=\"a.png\">"}}},
      {"a name that two formats have keeps the first one's bytes",
       {"text/html",
        "first",
        {{{"text/html"}, {}}, {{"application/xhtml+xml", "text/html"}, "second"}}},
       {{"text/html", "first"}, {"application/xhtml+xml", "second"}}},
      {"aliases take only the names that no other bytes have, from the first plain text",
       {kUtf8Text,
        "own",
        {{{"UTF8_STRING"}, "x11 text"}, {{"text/plain"}, {}}, {{"STRING"}, "latin-1"}}},
       {{"UTF8_STRING", "x11 text"},
        {"text/plain", "own"},
        {"STRING", "latin-1"},
        {kUtf8Text, "x11 text"},
        {"TEXT", "x11 text"}}},
      {"a MIME type's case does not matter for plain text",
       {"TEXT/PLAIN;CHARSET=UTF-8", "upper", {}},
       {{"TEXT/PLAIN;CHARSET=UTF-8", "upper"},
        {kUtf8Text, "upper"},
        {"text/plain", "upper"},
        {"UTF8_STRING", "upper"},
        {"STRING", "upper"},
        {"TEXT", "upper"}}},
      {"a text in another charset is not offered as UTF-8",
       {"text/plain;charset=iso-8859-1", "caf\xe9", {}},
       {{"text/plain;charset=iso-8859-1", "caf\xe9"}}},
  };
  // The upper-case entry shows that matching ignores case while names are kept as spelled: its own
  // name stays first and the lower-case one is added beside it, giving six names for one text.
  for (const Case& c : cases) {
    // EXPECT rather than ASSERT, so one failing case does not hide those after it; the name tells
    // which failed.
    EXPECT_EQ(offer_of(c.entry), c.offered) << c.name;
  }
}

}  // namespace
}  // namespace teskpick
