// Temporary: no virtual keyboard yet. Every compositor counts as one that offers none.
#include "paste_keyboard.hpp"

namespace teskpick {

struct KeyboardPaster::State {};

KeyboardPaster::KeyboardPaster(std::unique_ptr<State> state) : state_(std::move(state)) {}
KeyboardPaster::~KeyboardPaster() = default;

std::unique_ptr<KeyboardPaster> KeyboardPaster::open(GdkDisplay*) { return nullptr; }
bool KeyboardPaster::can_type() const { return false; }
bool KeyboardPaster::lists_toplevels() const { return false; }
std::optional<std::string> KeyboardPaster::target_app_id() const { return std::nullopt; }
bool KeyboardPaster::wait_for_leave(std::chrono::milliseconds) { return true; }
std::expected<void, KeyboardPasteError> KeyboardPaster::type_chord(PasteChord) {
  return std::unexpected(KeyboardPasteError::Unavailable);
}

}  // namespace teskpick
