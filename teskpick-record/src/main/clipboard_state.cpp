#include "clipboard_state.hpp"

namespace teskpick {

bool clipboard_holds_data(std::optional<std::string_view> state) {
  return !(state == "sensitive" || state == "nil" || state == "clear");
}

}  // namespace teskpick
