// Which command lines of the key's program a resident picker serves.
#include "front_arguments.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace teskpick {
namespace {

TEST(FrontArguments, NothingOrPasteAloneGoToAResident) {
  const struct {
    std::vector<const char*> arguments;
    std::optional<ResidentOptions> want;
  } cases[] = {
      {{}, ResidentOptions{}},
      {{"--paste"}, ResidentOptions{.paste = true}},
      // Everything else is for a picker of its own run, whose parser knows it.
      {{"--paste", "--paste"}, std::nullopt},
      {{"--paste", "--paste-keys", "foot=ctrl+v"}, std::nullopt},
      {{"--paste-keys=foot=ctrl+v"}, std::nullopt},
      {{"--paste="}, std::nullopt},
      {{"--pas"}, std::nullopt},
      {{"--help"}, std::nullopt},
      {{"--resident"}, std::nullopt},
      {{"--screenshot", "history"}, std::nullopt},
      {{""}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resident_options(c.arguments), c.want) << testing::PrintToString(c.arguments);
  }
}

}  // namespace
}  // namespace teskpick
