/*
 * Checks how a copied list of file URIs becomes the one line of text that a row shows. Two tests
 * call file_list_text directly, one for which lists count as files and how names are decoded, the
 * other for shortening to a given length. The last goes through row_preview, which also settles
 * the row's kind. Each test is a table of inputs and expected results, and they share no state.
 */
#include "file_list.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "row_text.hpp"

namespace teskpick {
namespace {

TEST(FileListText, NamesTheFilesOfAListOfFileUris) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"file:///home/u/report.pdf\r\nfile:///home/u/a.png\r\nfile:///tmp/b.txt\r\n",
       "3 files: report.pdf, a.png, b.txt"},
      {"file:///home/u/report.pdf", "1 file: report.pdf"},
      {"file:///home/u/Documents/\n", "1 file: Documents"},  // a folder
      {"file:///home/u/Documents//", "1 file: Documents"},
      {"file:///", "1 file: /"},
      {"file://localhost/srv/x.txt", "1 file: x.txt"},
      {"FILE:/etc/hosts", "1 file: hosts"},
      {"file:///a/x.txt?query#part", "1 file: x.txt"},
      {"  file:///a/x.txt \t\r\n", "1 file: x.txt"},
      // Percent-encoding, and what does not decode to a name stays as written.
      {"file:///a/caf%C3%A9%20menu.pdf", "1 file: café menu.pdf"},
      {"file:///a/b%23c.txt", "1 file: b#c.txt"},
      {"file:///a/caf%E9.txt", "1 file: caf%E9.txt"},  // Latin-1, not UTF-8
      {"file:///a/%C3", "1 file: %C3"},
      {"file:///a/nul%00byte", "1 file: nul%00byte"},
      {"file:///a/100%25%zz%4", "1 file: 100%%zz%4"},
      {"file:///a/%e2%82%ac", "1 file: €"},
      {"file:///a/été.txt", "1 file: été.txt"},  // as some programs write it, unencoded
      {"file:///a/two%0Alines%0D%0A.txt", "1 file: two lines  .txt"},
      // Comments and blank lines, in CRLF and LF.
      {"# copied\r\nfile:///a/x\r\n\r\n#file:///b/hidden\r\nfile:///b/y\r\n", "2 files: x, y"},
      {"\n\nfile:///a/x\n# end\n", "1 file: x"},
      // Anything but local files lists as its text.
      {"https://example.com/report.pdf\r\n", std::nullopt},
      {"file:///a/x\r\nhttps://example.com/y\r\n", std::nullopt},
      {"", std::nullopt},
      {"# only a comment\r\n\r\n", std::nullopt},
      {"file:relative/x.txt", std::nullopt},
      {"file://host-without-path", std::nullopt},
      {"files:///a/x", std::nullopt},
      {"report.pdf", std::nullopt},
  };
  for (const auto& [list, want] : cases) {
    EXPECT_EQ(file_list_text(list), want) << testing::PrintToString(list);
  }
}

// Whole names, then ", …" for the rest; a first name with no room is cut itself.
TEST(FileListText, CutsBetweenNames) {
  // The full line is 33 characters: 9 for "3 files: ", 10 for report.pdf, and 7 for each later
  // name with its comma and space. Without b.txt it is 26, and ", …" adds 3, so 29 is the least
  // that keeps a.png; without a.png it is 19 + 3 = 22.
  const std::string list = "file:///report.pdf\nfile:///a.png\nfile:///b.txt\n";
  const std::pair<std::size_t, std::string> cases[] = {
      {33, "3 files: report.pdf, a.png, b.txt"},  // exactly fits
      {32, "3 files: report.pdf, a.png, …"},
      {29, "3 files: report.pdf, a.png, …"},
      {28, "3 files: report.pdf, …"},
      {22, "3 files: report.pdf, …"},
      {21, "3 files: report.pdf…"},
      {15, "3 files: repor…"},
  };
  for (const auto& [max, want] : cases) EXPECT_EQ(file_list_text(list, max), want) << max;
}

// Through the row, at the preview's length: characters are counted, not bytes.
TEST(RowPreview, ListsAFileCopyByItsNames) {
  const auto entry = [](std::string mime_type, std::string content) {
    ClipEntry made;
    made.mime_type = std::move(mime_type);
    made.content = std::move(content);
    return made;
  };
  std::string twenty_files;
  std::string four_names;
  // Four names give 10 + 4 * 24 = 106 characters before the ellipsis; ending on a fifth would need
  // 128, more than the 120 that fit.
  for (int i = 10; i < 30; ++i) {
    const std::string name = "file-" + std::to_string(i) + "-abcdefghij.txt";  // 22 characters
    twenty_files += "file:///home/u/" + name + "\r\n";
    if (i < 14) four_names += name + ", ";
  }
  std::string long_name;
  for (int i = 0; i < 130; ++i) long_name += "é";
  // Each é is two bytes in UTF-8, so this keeps 111 characters; with 8 for "1 file: " and 1 for
  // the ellipsis the row has 120.
  const std::string cut_name = long_name.substr(0, 2 * 111);

  const std::pair<ClipEntry, RowPreview> cases[] = {
      {entry("text/uri-list", twenty_files), {RowKind::Files, "20 files: " + four_names + "…"}},
      {entry("text/uri-list", "file:///" + long_name),
       {RowKind::Files, "1 file: " + cut_name + "…"}},
      {entry("text/uri-list", "https://example.com/\r\nmore"),
       {RowKind::Text, "https://example.com/"}},
      {entry("text/plain", "file:///a/x.txt"), {RowKind::Text, "file:///a/x.txt"}},
      {entry("image/png", "file:///a/x.png"), {RowKind::Image, ""}},
  };
  for (const auto& [clip, want] : cases) {
    // The dereference relies on every case above setting a content.
    EXPECT_EQ(row_preview(clip), want) << clip.mime_type << " " << *clip.content;
  }
}

}  // namespace
}  // namespace teskpick
