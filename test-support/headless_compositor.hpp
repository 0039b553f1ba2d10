// A private headless sway for one test: its own runtime directory, a 1920x1080 output,
// and the test process's environment pointed at it so every child joins it. Ended by
// its process id when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "process.hpp"
#include "scoped_env.hpp"
#include "temp_dir.hpp"

namespace testing_support {

class HeadlessCompositor {
 public:
  HeadlessCompositor();
  ~HeadlessCompositor();
  HeadlessCompositor(const HeadlessCompositor&) = delete;
  HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

  bool ready() const { return ready_; }
  const std::string& runtime_dir() const { return runtime_dir_; }
  std::string log() const;

  // Types text, or presses keys by name (wtype -k), pausing first so nothing is lost.
  ProcessResult type(const std::string& text) const;
  ProcessResult press(const std::string& key) const;
  // Presses a key with a modifier held ("ctrl", "shift", "alt", "logo").
  ProcessResult press_with(const std::string& modifier, const std::string& key) const;
  // The clipboard's content; empty with exited == false-ish results on failure.
  ProcessResult paste(const std::string& type = {}) const;
  // A PNG of the whole output (or of a region "x,y wxh"), in the output's device pixels.
  ProcessResult screenshot(const std::string& path, const std::string& region = {}) const;
  // Sets the scale of the output (fractional ones too), as a user does in sway's config
  // or at any time with swaymsg: its logical size becomes its resolution by the scale.
  ProcessResult set_output_scale(double scale) const;
  // Ends sway at once, as a crash does: every client loses its connection.
  void crash() const;

 private:
  TempDir root_;
  std::string runtime_dir_;
  ScopedEnv env_;
  std::unique_ptr<Process> bus_;
  std::unique_ptr<Process> sway_;
  bool ready_ = false;
};

// A test with its own compositor; fails at once when sway does not come up.
class CompositorTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(compositor_.ready()) << compositor_.log(); }

  HeadlessCompositor compositor_;
};

}  // namespace testing_support
