// The CLIPBOARD_STATE that `wl-paste --watch` sets for each run of the recorder.
#pragma once

#include <optional>
#include <string_view>

namespace teskpick {

// False when there is nothing to keep: "sensitive" (a password manager's copy), "nil"
// (an empty clipboard) and "clear" (an explicit clear). An unset or unknown state is
// taken as data, as wl-paste asks of programs that follow its protocol.
bool clipboard_holds_data(std::optional<std::string_view> state);

}  // namespace teskpick
