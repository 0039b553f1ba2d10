// teskpick-offer in a headless sway, read back the way programs paste: wl-paste asks for
// each name the entry is offered under. The clipboard is taken before "ready", served
// to readers at once whatever another reader does, and let go when another copy comes.
#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fifo.hpp"
#include "file_bytes.hpp"
#include "headless_compositor.hpp"
#include "process.hpp"
#include "scoped_env.hpp"
#include "seeded_history.hpp"
#include "temp_dir.hpp"
#include "text_lines.hpp"
#include "unique_fd.hpp"
#include "wayland_filter.hpp"

namespace teskpick {
namespace {

using testing_offer::record_entry;
using testing_support::Process;
using testing_support::SpawnOptions;
using testing_support::wait_until;

constexpr const char* kUtf8Text = "text/plain;charset=utf-8";

class OfferTest : public testing_support::CompositorTest {
 protected:
  OfferTest() { env_.set("XDG_DATA_HOME", home_ / "data"); }

  // The program offering entry `id`, once it has said "ready" (or has ended).
  static std::unique_ptr<Process> start_offer(std::int64_t id, const SpawnOptions& options = {}) {
    auto offer = std::make_unique<Process>(
        std::vector<std::string>{TESKPICK_OFFER_BINARY, "--entry", std::to_string(id)}, options);
    EXPECT_TRUE(wait_until([&] { return offer->out_so_far() == "ready\n" || !offer->running(); }))
        << offer->err_so_far();
    return offer;
  }

  // The names the clipboard offers now, sorted.
  static std::vector<std::string> listed_types() {
    auto listed = testing_support::run({"wl-paste", "--list-types"});
    EXPECT_EQ(listed.exit_code, 0) << listed.err;
    auto types = testing_support::lines_of(listed.out);
    std::ranges::sort(types);
    return types;
  }

  void copy(const std::string& text) const {
    const auto copied = testing_support::run({"wl-copy", text});
    ASSERT_EQ(copied.exit_code, 0) << copied.err;
  }

  static void expect_one_line(const std::string& err, const std::string& line) {
    EXPECT_EQ(err, "teskpick-offer: " + line + "\n");
  }

  testing_support::TempDir home_;
  testing_support::ScopedEnv env_;
};

// A browser's copy and a file manager's, each pasted under every name as it was recorded,
// until the next copy takes the clipboard and the program ends.
TEST_F(OfferTest, EveryRecordedNameGivesItsBytesUntilTheNextCopy) {
  const std::string html = std::string("<meta charset=\"utf-8\"><b>Bold</b> and caf\xc3\xa9\r\n") +
                           '\0' + "<!-- after a NUL -->";
  const std::string text = "Bold and caf\xc3\xa9";
  const std::string uris = "file:///home/user/report.pdf\r\nfile:///home/user/photo%20one.jpg\r\n";
  const std::string gnome = "copy\nfile:///home/user/report.pdf\nfile:///home/user/photo%20one.jpg";
  struct Case {
    const char* name;
    NewEntry entry;
    std::vector<EntryFormat> formats;
    std::vector<std::pair<std::string, std::string>> pasted;  // every name, sorted
  };
  const Case cases[] = {
      {"browser",
       {kUtf8Text, text, std::nullopt, "hash-browser"},
       {{{"text/html"}, html}, {{"text/plain"}, {}}},
       {{"STRING", text},
        {"TEXT", text},
        {"UTF8_STRING", text},
        {"text/html", html},
        {"text/plain", text},
        {kUtf8Text, text}}},
      {"file manager",
       {"text/uri-list", uris, std::nullopt, "hash-files"},
       {{{"x-special/gnome-copied-files"}, gnome}, {{"text/uri-list"}, {}}},
       {{"text/uri-list", uris}, {"x-special/gnome-copied-files", gnome}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    copy(std::string("before the ") + c.name);
    const auto offer = start_offer(record_entry(c.entry, c.formats));
    ASSERT_EQ(offer->out_so_far(), "ready\n") << offer->err_so_far();
    // Ours already when it says so: no other copy's names are left.
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.pasted) names.push_back(name);
    EXPECT_EQ(listed_types(), names);
    for (const auto& [name, bytes] : c.pasted) {
      const auto pasted = compositor_.paste(name);
      EXPECT_EQ(pasted.exit_code, 0) << name << ": " << pasted.err;
      EXPECT_EQ(pasted.out, bytes) << name;
    }

    copy(std::string("after the ") + c.name);
    const auto ended = offer->wait();
    EXPECT_TRUE(ended.exited);
    EXPECT_EQ(ended.exit_code, 0);
    EXPECT_EQ(ended.out, "ready\n");
    EXPECT_EQ(ended.err, "");
    EXPECT_EQ(compositor_.paste().out, std::string("after the ") + c.name);
  }
}

// Each paste is written on its own: a reader that asks and never reads holds up neither
// the next paste of the same big format nor the clipboard's letting go.
TEST_F(OfferTest, AReaderThatNeverReadsHoldsUpNoOtherPaste) {
  std::string big;
  while (big.size() < 5 * 1024 * 1024) big += "<p>a long page, pasted whole</p>\n";
  const auto offer = start_offer(record_entry({kUtf8Text, "a long page", std::nullopt, "hash-big"},
                                              {{{"text/html"}, big}, {{kUtf8Text}, {}}}));
  ASSERT_EQ(offer->out_so_far(), "ready\n") << offer->err_so_far();

  const std::string fifo = home_ / "never-read";
  ASSERT_TRUE(testing_support::make_fifo(fifo));
  const UniqueFd never_read(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_TRUE(never_read);
  Process stalled({"sh", "-c", "exec wl-paste --type text/html >\"$0\"", fifo});
  // Its bytes have begun to come: the program is writing to it, and stays stuck there.
  ASSERT_TRUE(wait_until([&] {
    pollfd readable{.fd = never_read.get(), .events = POLLIN, .revents = 0};
    return ::poll(&readable, 1, 0) == 1;
  }));

  const auto pasted = compositor_.paste("text/html");
  EXPECT_EQ(pasted.exit_code, 0) << pasted.err;
  EXPECT_TRUE(pasted.out == big) << "pasted " << pasted.out.size() << " bytes of " << big.size();
  copy("after the big page");
  const auto ended = offer->wait();
  EXPECT_EQ(ended.exit_code, 0) << ended.err;
}

TEST_F(OfferTest, APngEntryServesItsFilesBytes) {
  std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  for (int i = 0; i < 4096; ++i) png += static_cast<char>(i * 31 % 256);
  const std::string path = home_ / "copy.png";
  std::ofstream(path, std::ios::binary) << png;
  const auto offer = start_offer(record_entry({"image/png", std::nullopt, path, "hash-png"}));
  ASSERT_EQ(offer->out_so_far(), "ready\n") << offer->err_so_far();

  EXPECT_EQ(listed_types(), std::vector<std::string>{"image/png"});
  const auto pasted = compositor_.paste("image/png");
  EXPECT_EQ(pasted.exit_code, 0) << pasted.err;
  EXPECT_TRUE(pasted.out == png) << "pasted " << pasted.out.size() << " bytes";
}

// An entry gone from the history (another program deleted or trimmed it) leaves the
// clipboard as it was.
TEST_F(OfferTest, AnEntryNoLongerInTheHistoryIsOneLine) {
  copy("the clipboard before");
  const auto gone = testing_support::run({TESKPICK_OFFER_BINARY, "--entry", "4242"});
  EXPECT_EQ(gone.exit_code, 1);
  EXPECT_EQ(gone.out, "");
  expect_one_line(gone.err, "the entry is no longer in the history");
  EXPECT_EQ(compositor_.paste().out, "the clipboard before");
}

// A compositor without data control: one word on standard output, and nothing for a
// person to read, since the picker copies another way.
TEST_F(OfferTest, WithoutDataControlItSaysUnsupported) {
  const std::int64_t id = record_entry({kUtf8Text, "a text", std::nullopt, "hash-text"});
  testing_support::WaylandFilter filter(
      compositor_.runtime_dir(), std::getenv("WAYLAND_DISPLAY"),
      {"zwlr_data_control_manager_v1", "ext_data_control_manager_v1"});
  ASSERT_TRUE(filter.ready());
  SpawnOptions through_filter;
  through_filter.environment["WAYLAND_DISPLAY"] = filter.display();
  const auto unsupported =
      testing_support::run({TESKPICK_OFFER_BINARY, "--entry", std::to_string(id)}, through_filter);
  EXPECT_EQ(unsupported.exit_code, 2);
  EXPECT_EQ(unsupported.out, "unsupported\n");
  EXPECT_EQ(unsupported.err, "");
}

// A compositor with the standard ext-data-control-v1 alone (here sway's own protocol
// under its standard name, which the program sees in place of it) is served through it.
TEST_F(OfferTest, TakesTheClipboardThroughTheStandardProtocol) {
  testing_support::WaylandFilter filter(
      compositor_.runtime_dir(), std::getenv("WAYLAND_DISPLAY"),
      testing_support::FilterOptions{{}, {testing_support::wlr_data_control_as_ext()}});
  ASSERT_TRUE(filter.ready());
  SpawnOptions through_filter;
  through_filter.environment["WAYLAND_DISPLAY"] = filter.display();
  const auto offer =
      start_offer(record_entry({kUtf8Text, "through the standard one", std::nullopt, "hash-ext"}),
                  through_filter);
  ASSERT_EQ(offer->out_so_far(), "ready\n") << offer->err_so_far();

  EXPECT_EQ(compositor_.paste("UTF8_STRING").out, "through the standard one");
  copy("after the standard one");
  EXPECT_EQ(offer->wait().exit_code, 0);
}

// The compositor going while the clipboard is served ends the program with a line.
TEST_F(OfferTest, TheDisplayGoingEndsItWithALine) {
  const auto offer = start_offer(record_entry({kUtf8Text, "served", std::nullopt, "hash-gone"}));
  ASSERT_EQ(offer->out_so_far(), "ready\n") << offer->err_so_far();
  compositor_.crash();
  const auto ended = offer->wait();
  EXPECT_EQ(ended.exit_code, 1);
  expect_one_line(ended.err, "the Wayland display went away");
}

}  // namespace
}  // namespace teskpick
