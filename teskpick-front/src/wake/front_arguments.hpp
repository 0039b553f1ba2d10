// Which command lines of the key binding's `teskpick` a resident picker can serve. The
// front program reads them without a parser of its own: anything it does not know here
// goes to the picker program, whose parser knows every option and every error.
#pragma once

#include <optional>
#include <span>

namespace teskpick {

// What a resident is told besides the display.
struct ResidentOptions {
  bool paste = false;  // --paste

  bool operator==(const ResidentOptions&) const = default;
};

// `arguments` without the program's name: none, or "--paste" alone. None for every other
// command line (--help, screenshot mode, --paste-keys, a typing error), which a picker
// of its own run serves.
std::optional<ResidentOptions> resident_options(std::span<const char* const> arguments);

}  // namespace teskpick
