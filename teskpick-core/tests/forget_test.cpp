// Forgetting the copy that a password manager cleared from the clipboard.
#include <filesystem>
#include <fstream>
#include <string>

#include "history_store.hpp"
#include "store_fixture.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;
using ForgetTest = testing_store::StoreTest;

// What a password manager's clearing takes: forget_newest only the newest entry,
// forget_entry the entry of the hash wherever it lies; neither one recorded up to the
// bound, nor a pinned one.
TEST_F(ForgetTest, AClearedCopyTakesOnlyItsRecentUnpinnedEntry) {
  const std::string images = directory() + "/images";
  struct Case {
    const char* name;
    std::string hash;
    std::int64_t recorded_after;
    bool newest_goes;  // by forget_newest
    bool entry_goes;   // by forget_entry
  };
  const Case cases[] = {
      {"the newest", "h5", 0, true, true},
      {"one below the newest", "h3", 250, false, true},
      {"recorded at the bound", "h3", 300, false, false},
      {"recorded before the bound", "h1", 200, false, false},
      {"pinned", "h2", 0, false, false},
      {"no entry has the hash", "h9", 0, false, false},
  };
  for (const auto& [name, hash, recorded_after, newest_goes, entry_goes] : cases) {
    for (const bool newest_only : {true, false}) {
      SCOPED_TRACE(std::string(name) + (newest_only ? ", forget_newest" : ", forget_entry"));
      fs::remove_all(directory());
      fs::create_directories(images);
      // Rows 1 to 5, dated 100 to 500, each naming an image file of its own.
      std::string rows;
      for (int id = 1; id <= 5; ++id) {
        const std::string n = std::to_string(id);
        const std::string path = images + "/" + n + ".png";
        std::ofstream(path, std::ios::binary) << "\x89PNG";
        rows += "INSERT INTO history VALUES (" + n + ", " + n + "00, 'image/png', NULL, '" + path +
                "', 'h" + n + "');";
      }
      seed(rows);
      auto store = HistoryStore::open();
      ASSERT_TRUE(store.has_value());
      ASSERT_TRUE(store->set_pinned("h2", true).has_value());

      const bool goes = newest_only ? newest_goes : entry_goes;
      auto forgotten = newest_only ? store->forget_newest(hash, recorded_after)
                                   : store->forget_entry(hash, recorded_after);
      ASSERT_TRUE(forgotten.has_value());
      EXPECT_EQ(*forgotten, goes);
      EXPECT_EQ(count(), goes ? 4 : 5);
      for (int id = 1; id <= 5; ++id) {
        const bool file_gone = goes && hash == "h" + std::to_string(id);
        EXPECT_EQ(fs::exists(images + "/" + std::to_string(id) + ".png"), !file_gone) << id;
      }
    }
  }
}

}  // namespace
}  // namespace teskpick
