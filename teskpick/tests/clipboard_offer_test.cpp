#include "clipboard_offer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "main_loop.hpp"
#include "temp_dir.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;

using testing_loop::loop_until;

class ClipboardOffer : public testing::Test {
 protected:
  // Every program started is reaped by the main loop, its descriptors with it.
  void TearDown() override { EXPECT_TRUE(loop_until(testing_loop::no_children_left)); }

  // An offer program of the test's own, which notes the entry it was asked for.
  std::string program(const std::string& script) const {
    const fs::path path = dir_.path() / "offer";
    std::ofstream(path) << "#!/bin/sh\necho \"$@\" >'" << (dir_.path() / "args").string() << "'\n"
                        << script;
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  struct Answer {
    OfferEnd end;
    std::shared_ptr<const RunningOffer> running;
  };
  std::optional<Answer> start(const std::string& script,
                              std::chrono::milliseconds deadline = std::chrono::seconds(5)) const {
    std::optional<Answer> answer;
    start_offer_program(
        program(script), 42,
        [&](OfferEnd end, std::shared_ptr<const RunningOffer> running) {
          answer = Answer{end, std::move(running)};
        },
        deadline);
    EXPECT_FALSE(answer.has_value()) << "answered from inside the call";
    EXPECT_TRUE(loop_until([&] { return answer.has_value(); }));
    return answer;
  }

  testing_support::TempDir dir_;
};

TEST_F(ClipboardOffer, TheProgramsFirstLineIsItsAnswer) {
  const struct {
    std::string script;
    OfferEnd end;
  } cases[] = {
      {"echo unsupported\nexit 2\n", OfferEnd::Unsupported},
      {"echo 'teskpick-offer: the entry is gone' >&2\nexit 1\n", OfferEnd::Failed},
      {"echo maybe\nsleep 5\n", OfferEnd::Failed},
      {"printf ready\nexit 0\n", OfferEnd::Failed},  // no whole line
      {"exec sleep 30\n", OfferEnd::TimedOut},
  };
  for (const auto& c : cases) {
    const auto answer = start(c.script, std::chrono::milliseconds(500));
    ASSERT_TRUE(answer.has_value()) << c.script;
    EXPECT_EQ(answer->end, c.end) << c.script;
    EXPECT_EQ(answer->running, nullptr) << c.script;
  }
  std::ifstream args(dir_.path() / "args");
  std::string seen;
  std::getline(args, seen);
  EXPECT_EQ(seen, "--entry 42");
}

// Ready, the offer serves for as long as the program runs: its end (another copy took the
// clipboard) is seen at once, before any paste keys are sent.
TEST_F(ClipboardOffer, ReadyServesUntilTheProgramEnds) {
  const fs::path stop = dir_.path() / "stop";
  const auto answer =
      start("echo ready\nwhile [ ! -e '" + stop.string() + "' ]; do sleep 0.05; done\n");
  ASSERT_TRUE(answer.has_value());
  ASSERT_EQ(answer->end, OfferEnd::Ready);
  ASSERT_NE(answer->running, nullptr);
  EXPECT_TRUE(answer->running->serving());
  std::ofstream(stop).put('\n');
  EXPECT_TRUE(loop_until([&] { return !answer->running->serving(); }));
}

}  // namespace
}  // namespace teskpick
