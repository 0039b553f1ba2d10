/*
 * Accepts an empty command line or exactly one "--paste"; anything else, even "--paste" twice,
 * gives nullopt.
 */
#include "front_arguments.hpp"

#include <string_view>

namespace teskpick {

std::optional<ResidentOptions> resident_options(std::span<const char* const> arguments) {
  if (arguments.empty()) return ResidentOptions{};
  if (arguments.size() == 1 && std::string_view(arguments[0]) == "--paste") {
    return ResidentOptions{.paste = true};
  }
  return std::nullopt;
}

}  // namespace teskpick
