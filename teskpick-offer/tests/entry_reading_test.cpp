// The entry read whole from the history before the clipboard is taken: its formats as
// they were kept, an image's bytes from its file (a regular file only), and what is
// missing said in a line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "entry_reading.hpp"
#include "fifo.hpp"
#include "scoped_env.hpp"
#include "seeded_history.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

using testing_offer::record_entry;

class EntryReadingTest : public testing::Test {
 protected:
  EntryReadingTest() { env_.set("XDG_DATA_HOME", temp_ / "data"); }

  std::string write_file(const std::string& name, const std::string& bytes) const {
    const std::string path = temp_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  testing_support::TempDir temp_;
  testing_support::ScopedEnv env_;
};

TEST_F(EntryReadingTest, ReadsTheEntryWithItsFormats) {
  const std::vector<EntryFormat> formats = {{{"text/html"}, std::string("<b>a\0b</b>", 10)},
                                            {{"text/plain;charset=utf-8", "text/plain"}, {}}};
  const std::int64_t id =
      record_entry({"text/plain;charset=utf-8", "a b", std::nullopt, "hash-ab"}, formats);
  const auto entry = read_entry(id);
  ASSERT_TRUE(entry.has_value()) << entry.error();
  EXPECT_EQ(entry->mime_type, "text/plain;charset=utf-8");
  EXPECT_EQ(entry->bytes, "a b");
  EXPECT_EQ(entry->formats, formats);
}

TEST_F(EntryReadingTest, AnImagesBytesAreItsFilesBytes) {
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  const std::int64_t id =
      record_entry({"image/png", std::nullopt, write_file("copy.png", png), "hash-png"});
  const auto entry = read_entry(id);
  ASSERT_TRUE(entry.has_value()) << entry.error();
  EXPECT_EQ(entry->bytes, png);
}

TEST_F(EntryReadingTest, WhatIsMissingIsSaid) {
  const std::string fifo = temp_ / "a.fifo";
  ASSERT_TRUE(testing_support::make_fifo(fifo));
  std::filesystem::create_directory(temp_ / "folder.png");
  struct Case {
    const char* name;
    std::string image_path;
  };
  const Case cases[] = {
      {"a file that is gone", temp_ / "gone.png"},
      {"a FIFO in its place", fifo},
      {"a folder in its place", temp_ / "folder.png"},
  };
  for (const Case& c : cases) {
    const std::int64_t id =
        record_entry({"image/png", std::nullopt, c.image_path, std::string("hash-") + c.name});
    std::expected<EntryContent, std::string> entry;
    ASSERT_TRUE(testing_support::returns_within(std::chrono::seconds(10), {fifo}, [&] {
      entry = read_entry(id);
    })) << c.name;
    ASSERT_FALSE(entry.has_value()) << c.name;
    EXPECT_EQ(entry.error(), "the entry's image file is missing") << c.name;
  }

  const auto gone = read_entry(1'000'000);
  ASSERT_FALSE(gone.has_value());
  EXPECT_EQ(gone.error(), "the entry is no longer in the history");
}

// An image kept with formats that all carry their own bytes needs no file: a copy of an
// image whose file went is still served as it was offered.
TEST_F(EntryReadingTest, AFileThatNoFormatServesIsNotRead) {
  const std::vector<EntryFormat> formats = {{{"image/png"}, "png bytes"}, {{"text/html"}, "<img>"}};
  const std::int64_t id =
      record_entry({"image/png", std::nullopt, temp_ / "gone.png", "hash-kept"}, formats);
  const auto entry = read_entry(id);
  ASSERT_TRUE(entry.has_value()) << entry.error();
  EXPECT_EQ(entry->formats, formats);
}

}  // namespace
}  // namespace teskpick
