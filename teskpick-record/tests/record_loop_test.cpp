// The whole loop on a desktop: copy, recorded by `wl-paste --watch teskpick-record`,
// picked in the picker with the keyboard, and on the clipboard again, byte for byte.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sqlite3.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "file_bytes.hpp"
#include "history_store.hpp"
#include "picker_fixture.hpp"
#include "screen_image.hpp"
#include "sqlite_handles.hpp"

namespace teskpick {
namespace {

using testing_picker::PickerTest;
using testing_support::Process;
using testing_support::Rgb;

constexpr Rgb kMagenta{0xff, 0x00, 0xff};  // the copied image: nothing else on screen has it

// A real image of one colour, as a screenshot tool ("png") or a browser ("jpeg") would
// copy it.
std::string magenta_image(const char* format) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 96, 64);
  gdk_pixbuf_fill(pixbuf, 0xff00ffff);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, nullptr, nullptr));
  std::string bytes(buffer ? buffer : "", size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

class RecordLoopTest : public PickerTest {
 protected:
  void SetUp() override {
    PickerTest::SetUp();
    recorder_ = std::make_unique<Process>(
        std::vector<std::string>{"wl-paste", "--watch", TESKPICK_RECORD_BINARY});
  }

  void copy(const std::string& bytes, const std::string& type = {}) const {
    std::vector<std::string> argv{"wl-copy"};
    if (!type.empty()) argv.insert(argv.end(), {"--type", type});
    testing_support::SpawnOptions options;
    options.input = bytes;
    EXPECT_EQ(testing_support::run(argv, options).exit_code, 0);
  }

  // The history as the picker lists it, newest first.
  static std::vector<ClipEntry> history() {
    auto store = HistoryStore::open();
    if (!store) return {};
    return store->recent(200).value_or(std::vector<ClipEntry>{});
  }

  // Waits until the recorder has brought the history to `size` rows with an entry
  // `matches` on top.
  template <typename Matches>
  bool wait_for_top(std::size_t size, Matches matches) const {
    return testing_support::wait_until([&] {
      const auto entries = history();
      return entries.size() == size && matches(entries.front());
    });
  }

  static std::string read_file(const std::string& path) {
    return testing_support::file_bytes(path);
  }

  static auto text_is(const std::string& text) {
    return [text](const ClipEntry& entry) { return entry.content == text; };
  }
  static bool is_png(const ClipEntry& entry) { return entry.mime_type == "image/png"; }

  // Picks the row `downs` below the newest with the keyboard; the picker then closes.
  void pick(int downs, bool shows_the_image = false) {
    auto picker = launch();
    ASSERT_TRUE(wait_for_first_frame(*picker)) << picker->err_so_far();
    if (shows_the_image) {
      EXPECT_TRUE(thumbnail_shown()) << "the recorded image as a thumbnail";
    }
    for (int i = 0; i < downs; ++i) compositor_.press("Down");
    compositor_.press("Return");
    const auto result = picker->wait(std::chrono::seconds(10));
    EXPECT_TRUE(result.exited && result.exit_code == 0) << diagnostics(result.err);
  }

  bool thumbnail_shown() const {
    return testing_support::wait_until([&] {
      const std::string path = home_ / "screen.png";
      if (compositor_.screenshot(path).exit_code != 0) return false;
      const auto image = testing_support::ScreenImage::load(path);
      return image && image->count_near(kMagenta, 8) > 400;
    });
  }

  std::unique_ptr<Process> recorder_;
};

TEST_F(RecordLoopTest, CopiedEntriesArePickedBackByteForByte) {
  const std::string first = "first copy";
  const std::string image = magenta_image("png");
  const std::string third = "  third copy, with a trailing line break\n";

  copy(first);
  ASSERT_TRUE(wait_for_top(1, text_is(first))) << recorder_->err_so_far();
  copy(image, "image/png");
  ASSERT_TRUE(wait_for_top(2, is_png)) << recorder_->err_so_far();
  copy(third);
  ASSERT_TRUE(wait_for_top(3, text_is(third))) << recorder_->err_so_far();

  // Three copies within a second or two still list newest first.
  const auto listed = history();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_TRUE(is_png(listed[1]));
  EXPECT_EQ(listed[2].content, first);

  pick(1, true);
  EXPECT_EQ(clipboard_after_copy(image, "image/png"), image);
  EXPECT_TRUE(wait_for_top(3, is_png)) << "moved to the top, not recorded twice";

  // Now the image, the third and the first copy: the oldest one goes back too.
  pick(2);
  EXPECT_EQ(clipboard_after_copy(first), first);
  EXPECT_TRUE(wait_for_top(3, text_is(first)));
  EXPECT_EQ(recorder_->err_so_far(), "") << "the recorder never failed";
}

// An entry dated at the largest timestamp (a clock that once ran far ahead) does not
// keep what is copied now below it: the newest copy is the one selected.
TEST_F(RecordLoopTest, ReturnPicksTheNewestCopyWhenAnEntryIsDatedInTheFuture) {
  copy("from the future");
  ASSERT_TRUE(wait_for_top(1, text_is("from the future"))) << recorder_->err_so_far();
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(history_db().c_str(), &raw), SQLITE_OK);
    Connection connection(raw);
    ASSERT_EQ(sqlite3_exec(raw, "UPDATE history SET timestamp = 9223372036854775807", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
  }
  copy("copied now");
  ASSERT_TRUE(testing_support::wait_until([&] { return history().size() == 2; }))
      << recorder_->err_so_far();

  pick(0);
  EXPECT_EQ(clipboard_after_copy("copied now"), "copied now");
  EXPECT_EQ(recorder_->err_so_far(), "") << "the recorder never failed";
}

TEST_F(RecordLoopTest, AJpegIsKeptAsAPngThatGoesBackOnTheClipboard) {
  copy(magenta_image("jpeg"), "image/jpeg");
  ASSERT_TRUE(wait_for_top(1, is_png)) << recorder_->err_so_far();
  const auto kept = history().front();
  copy("copied after the photo");
  ASSERT_TRUE(wait_for_top(2, text_is("copied after the photo"))) << recorder_->err_so_far();

  pick(1, true);
  const std::string png = read_file(kept.image_path.value_or(""));
  EXPECT_EQ(clipboard_after_copy(png, "image/png"), png);
  EXPECT_TRUE(wait_for_top(2, [&](const ClipEntry& entry) {
    return entry.content_hash == kept.content_hash && entry.image_path == kept.image_path;
  })) << "the PNG it became is found again, not kept twice";
  EXPECT_EQ(recorder_->err_so_far(), "") << "the recorder never failed";
}

}  // namespace
}  // namespace teskpick
