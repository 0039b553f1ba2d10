// The headless compositor that the program's tests run in: clipboard and capture work.
#include <gtest/gtest.h>

#include "headless_compositor.hpp"
#include "png_info.hpp"

namespace {

using testing_support::CompositorTest;
using testing_support::run;

TEST_F(CompositorTest, ClipboardAndCaptureWork) {
  testing_support::SpawnOptions options;
  // The text holds a two-byte UTF-8 character and an inner newline but no final one, so the exact
  // comparison below notices bytes that are changed, cut or added.
  options.input = std::string("caf\xc3\xa9\nline two");
  ASSERT_EQ(run({"wl-copy"}, options).exit_code, 0);
  const auto pasted = compositor_.paste();
  EXPECT_EQ(pasted.exit_code, 0) << pasted.err;
  EXPECT_EQ(pasted.out, "caf\xc3\xa9\nline two");

  testing_support::TempDir temp;
  const auto shot = compositor_.screenshot(temp / "screen.png");
  // Asserted, because without a finished capture there is no file to measure.
  ASSERT_EQ(shot.exit_code, 0) << shot.err;
  const auto size = testing_support::png_size(temp / "screen.png");
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, 1920u);
  EXPECT_EQ(size->height, 1080u);
}

}  // namespace
