#include "paste_keyboard.hpp"

#include <fcntl.h>
#include <gdk/wayland/gdkwayland.h>
#include <poll.h>
#include <sys/mman.h>
#include <time.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

#include "paste_keymap.hpp"
#include "unique_fd.hpp"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace teskpick {
namespace {

using Clock = std::chrono::steady_clock;

// Every wait on the compositor ends by then: a compositor that stops answering costs the
// picker a moment, never its life.
constexpr std::chrono::milliseconds kRoundTripLimit{1000};

template <typename T, void (*Destroy)(T*)>
struct Deleter {
  void operator()(T* object) const { Destroy(object); }
};
template <typename T, void (*Destroy)(T*)>
using Owned = std::unique_ptr<T, Deleter<T, Destroy>>;

void destroy_queue(wl_event_queue* queue) { wl_event_queue_destroy(queue); }
void destroy_wrapper(void* wrapper) { wl_proxy_wrapper_destroy(wrapper); }
void destroy_registry(wl_registry* registry) { wl_registry_destroy(registry); }
void destroy_callback(wl_callback* callback) { wl_callback_destroy(callback); }
void release_seat(wl_seat* seat) {
  if (wl_seat_get_version(seat) >= WL_SEAT_RELEASE_SINCE_VERSION) {
    wl_seat_release(seat);
  } else {
    wl_seat_destroy(seat);
  }
}
void release_keyboard(wl_keyboard* keyboard) {
  if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
    wl_keyboard_release(keyboard);
  } else {
    wl_keyboard_destroy(keyboard);
  }
}
void destroy_keyboard_manager(zwp_virtual_keyboard_manager_v1* manager) {
  zwp_virtual_keyboard_manager_v1_destroy(manager);
}
void destroy_virtual_keyboard(zwp_virtual_keyboard_v1* keyboard) {
  zwp_virtual_keyboard_v1_destroy(keyboard);
}
void stop_toplevel_manager(zwlr_foreign_toplevel_manager_v1* manager) {
  zwlr_foreign_toplevel_manager_v1_stop(manager);
  zwlr_foreign_toplevel_manager_v1_destroy(manager);
}
void destroy_toplevel(zwlr_foreign_toplevel_handle_v1* handle) {
  zwlr_foreign_toplevel_handle_v1_destroy(handle);
}

using Queue = Owned<wl_event_queue, destroy_queue>;
using Wrapper = Owned<void, destroy_wrapper>;
using Registry = Owned<wl_registry, destroy_registry>;
using Callback = Owned<wl_callback, destroy_callback>;
using Seat = Owned<wl_seat, release_seat>;
using Keyboard = Owned<wl_keyboard, release_keyboard>;
using KeyboardManager = Owned<zwp_virtual_keyboard_manager_v1, destroy_keyboard_manager>;
using VirtualKeyboard = Owned<zwp_virtual_keyboard_v1, destroy_virtual_keyboard>;
using ToplevelManager = Owned<zwlr_foreign_toplevel_manager_v1, stop_toplevel_manager>;
using ToplevelHandle = Owned<zwlr_foreign_toplevel_handle_v1, destroy_toplevel>;

struct DisplayRef {
  void operator()(GdkDisplay* display) const { g_object_unref(display); }
};

// One window of the toplevel list; its details count once the compositor says "done".
struct Toplevel {
  ToplevelHandle handle;
  std::string app_id;
  bool activated = false;
  std::string pending_app_id;
  bool pending_activated = false;
  bool closed = false;
};

std::uint32_t monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1'000'000);
}

// The keymap as a memory file, with the terminating NUL that the compositor's parser
// expects inside the size it is given.
std::optional<std::pair<UniqueFd, std::uint32_t>> keymap_file(const std::string& text) {
  UniqueFd file(memfd_create("teskpick-paste-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING));
  if (!file) return std::nullopt;
  const std::string_view bytes(text.c_str(), text.size() + 1);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    written += static_cast<std::size_t>(n);
  }
  // The compositor maps it; nobody may change it under its feet.
  fcntl(file.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
  return std::pair{std::move(file), static_cast<std::uint32_t>(bytes.size())};
}

std::string read_keymap(int fd, std::uint32_t size) {
  if (size == 0) return {};
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (mapped == MAP_FAILED) return {};
  std::string text(static_cast<const char*>(mapped), size);
  munmap(mapped, size);
  return text;
}

}  // namespace

namespace paste_keyboard_detail {

// Members are declared in the order they may be torn down backwards: every proxy goes
// before the queue it lives on.
struct Connection {
  std::unique_ptr<GdkDisplay, DisplayRef> gdk_display;
  wl_display* display = nullptr;
  Queue queue;
  Wrapper display_wrapper;
  Registry registry;
  // A seat object of the picker's own, bound from the registry: its capabilities say
  // whether there is a keyboard to ask for.
  Seat own_seat;
  std::uint32_t seat_capabilities = 0;
  Keyboard keyboard;
  KeyboardManager keyboard_manager;
  ToplevelManager toplevel_manager;
  std::vector<std::unique_ptr<Toplevel>> toplevels;
  VirtualKeyboard virtual_keyboard;

  std::string keymap;
  std::uint32_t group = 0;
  bool focused = false;
  std::optional<std::string> target_app_id;
  // The keymap the chord is typed with, made once per paste (prepare_chord).
  std::optional<std::expected<PasteKeymap, PasteKeymapError>> prepared;
  // The toplevel that was activated at opening, kept to tell it from any other later.
  const Toplevel* target = nullptr;
  bool failed = false;

  wl_display* display_proxy() const { return static_cast<wl_display*>(display_wrapper.get()); }
  wl_seat* seat() const { return own_seat.get(); }

  bool pump(Clock::time_point deadline);
  bool round_trip();
  void note_target();
};

}  // namespace paste_keyboard_detail

struct KeyboardPaster::State : paste_keyboard_detail::Connection {};

namespace {

using paste_keyboard_detail::Connection;

// The picker reads from the connection only until a deadline, and dispatches only its own
// queue: whatever else arrives meanwhile waits on GTK's queue for GTK's main loop.
int remaining_ms(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

void on_sync_done(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }
constexpr wl_callback_listener kSyncListener{on_sync_done};

void on_keymap(void* data, wl_keyboard*, std::uint32_t format, int fd, std::uint32_t size) {
  const UniqueFd file(fd);
  if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) return;
  static_cast<Connection*>(data)->keymap = read_keymap(file.get(), size);
}
void on_enter(void* data, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {
  static_cast<Connection*>(data)->focused = true;
}
void on_leave(void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
  static_cast<Connection*>(data)->focused = false;
}
void on_key(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void on_modifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                  std::uint32_t, std::uint32_t group) {
  static_cast<Connection*>(data)->group = group;
}
void on_repeat_info(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
constexpr wl_keyboard_listener kKeyboardListener{on_keymap, on_enter,     on_leave,
                                                 on_key,    on_modifiers, on_repeat_info};

void on_title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
void on_app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
  static_cast<Toplevel*>(data)->pending_app_id = app_id != nullptr ? app_id : "";
}
void on_output_enter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void on_output_leave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
void on_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
  const auto* first = static_cast<const std::uint32_t*>(states->data);
  const auto* last = first + states->size / sizeof(std::uint32_t);
  static_cast<Toplevel*>(data)->pending_activated =
      std::find(first, last, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != last;
}
void on_done(void* data, zwlr_foreign_toplevel_handle_v1*) {
  auto* toplevel = static_cast<Toplevel*>(data);
  toplevel->app_id = toplevel->pending_app_id;
  toplevel->activated = toplevel->pending_activated;
}
void on_closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
  static_cast<Toplevel*>(data)->closed = true;
}
void on_parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
constexpr zwlr_foreign_toplevel_handle_v1_listener kToplevelListener{
    on_title, on_app_id, on_output_enter, on_output_leave, on_state, on_done, on_closed, on_parent};

void on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                 zwlr_foreign_toplevel_handle_v1* handle) {
  auto* state = static_cast<Connection*>(data);
  auto toplevel = std::make_unique<Toplevel>();
  toplevel->handle.reset(handle);
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, toplevel.get());
  state->toplevels.push_back(std::move(toplevel));
}
void on_finished(void*, zwlr_foreign_toplevel_manager_v1*) {}
constexpr zwlr_foreign_toplevel_manager_v1_listener kToplevelManagerListener{on_toplevel,
                                                                             on_finished};

void on_capabilities(void* data, wl_seat*, std::uint32_t capabilities) {
  static_cast<Connection*>(data)->seat_capabilities = capabilities;
}
void on_seat_name(void*, wl_seat*, const char*) {}
constexpr wl_seat_listener kSeatListener{on_capabilities, on_seat_name};

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t version) {
  auto* state = static_cast<Connection*>(data);
  const std::string_view kind(interface);
  // The first seat, as GTK takes the first one for the panel.
  if (kind == wl_seat_interface.name && !state->own_seat) {
    const std::uint32_t bound = std::min<std::uint32_t>(version, 5);
    state->own_seat.reset(
        static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, bound)));
    wl_seat_add_listener(state->own_seat.get(), &kSeatListener, state);
  } else if (kind == zwp_virtual_keyboard_manager_v1_interface.name && !state->keyboard_manager) {
    state->keyboard_manager.reset(static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1)));
  } else if (kind == zwlr_foreign_toplevel_manager_v1_interface.name && !state->toplevel_manager) {
    const std::uint32_t bound =
        std::min<std::uint32_t>(version, zwlr_foreign_toplevel_manager_v1_interface.version);
    state->toplevel_manager.reset(static_cast<zwlr_foreign_toplevel_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, bound)));
    zwlr_foreign_toplevel_manager_v1_add_listener(state->toplevel_manager.get(),
                                                  &kToplevelManagerListener, state);
  }
}
void on_global_remove(void*, wl_registry*, std::uint32_t) {}
constexpr wl_registry_listener kRegistryListener{on_global, on_global_remove};

}  // namespace

bool paste_keyboard_detail::Connection::pump(Clock::time_point deadline) {
  if (wl_display_dispatch_queue_pending(display, queue.get()) < 0) return false;
  while (wl_display_prepare_read_queue(display, queue.get()) != 0) {
    if (wl_display_dispatch_queue_pending(display, queue.get()) < 0) return false;
  }
  // GTK's own requests go out too: hiding the panel is what makes the compositor move
  // the keyboard away.
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return false;
  }
  pollfd ready{wl_display_get_fd(display), POLLIN, 0};
  const int polled = poll(&ready, 1, remaining_ms(deadline));
  if (polled <= 0) {
    wl_display_cancel_read(display);
    return polled == 0 || errno == EINTR;
  }
  if (wl_display_read_events(display) < 0) return false;
  return wl_display_dispatch_queue_pending(display, queue.get()) >= 0;
}

bool paste_keyboard_detail::Connection::round_trip() {
  bool done = false;
  const Callback callback(wl_display_sync(display_proxy()));
  wl_callback_add_listener(callback.get(), &kSyncListener, &done);
  const auto deadline = Clock::now() + kRoundTripLimit;
  while (!done) {
    if (Clock::now() >= deadline || !pump(deadline)) return false;
  }
  return true;
}

void paste_keyboard_detail::Connection::note_target() {
  std::erase_if(toplevels, [](const auto& toplevel) { return toplevel->closed; });
  const auto active = std::find_if(toplevels.begin(), toplevels.end(),
                                   [](const auto& toplevel) { return toplevel->activated; });
  if (active == toplevels.end()) return;
  target = active->get();
  if (!(*active)->app_id.empty()) target_app_id = (*active)->app_id;
}

std::unique_ptr<KeyboardPaster> KeyboardPaster::open(GdkDisplay* display) {
  if (display == nullptr || !GDK_IS_WAYLAND_DISPLAY(display)) return nullptr;
  auto state = std::make_unique<State>();
  state->gdk_display.reset(GDK_DISPLAY(g_object_ref(display)));
  state->display = gdk_wayland_display_get_wl_display(display);
  state->queue.reset(wl_display_create_queue(state->display));
  state->display_wrapper.reset(wl_proxy_create_wrapper(state->display));
  if (!state->queue || !state->display_wrapper) return nullptr;
  wl_proxy_set_queue(static_cast<wl_proxy*>(state->display_wrapper.get()), state->queue.get());

  Connection* const listener = state.get();
  state->registry.reset(wl_display_get_registry(state->display_proxy()));
  wl_registry_add_listener(state->registry.get(), &kRegistryListener, listener);
  // The globals; then the seat's capabilities and the toplevels the manager lists.
  state->failed = !state->round_trip() || !state->round_trip();
  // Asking a seat that has never had a keyboard for one is a protocol error that would end
  // the connection, GTK's with it. Without a keyboard there is no keymap to copy and no
  // focus to wait for.
  if (!state->failed && state->seat() != nullptr &&
      (state->seat_capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0) {
    state->keyboard.reset(wl_seat_get_keyboard(state->seat()));
    wl_keyboard_add_listener(state->keyboard.get(), &kKeyboardListener, listener);
    // Its keymap and the focus.
    state->failed = !state->round_trip();
  }
  state->note_target();
  return std::unique_ptr<KeyboardPaster>(new KeyboardPaster(std::move(state)));
}

KeyboardPaster::KeyboardPaster(std::unique_ptr<State> state) : state_(std::move(state)) {}

KeyboardPaster::~KeyboardPaster() {
  wl_display* display = state_->display;
  state_.reset();
  wl_display_flush(display);
}

bool KeyboardPaster::can_type() const {
  return state_->keyboard_manager != nullptr && state_->seat() != nullptr;
}

bool KeyboardPaster::lists_toplevels() const { return state_->toplevel_manager != nullptr; }

std::optional<std::string> KeyboardPaster::target_app_id() const { return state_->target_app_id; }

void KeyboardPaster::prepare_chord() {
  State& state = *state_;
  if (!state.prepared) state.prepared = paste_keymap_for(state.keymap, state.group);
}

TargetFocus KeyboardPaster::target_focus() {
  State& state = *state_;
  if (!state.toplevel_manager || state.target == nullptr) return TargetFocus::Unknown;
  // What the compositor said up to now, not what it said at opening.
  if (state.failed || !state.round_trip()) return TargetFocus::Unknown;
  if (state.target->closed) return TargetFocus::Closed;
  const auto active =
      std::find_if(state.toplevels.begin(), state.toplevels.end(),
                   [](const auto& toplevel) { return toplevel->activated && !toplevel->closed; });
  if (active != state.toplevels.end() && active->get() == state.target) return TargetFocus::Same;
  return TargetFocus::Other;
}

bool KeyboardPaster::wait_for_leave(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  if (wl_display_dispatch_queue_pending(state_->display, state_->queue.get()) < 0) return false;
  while (state_->focused) {
    if (Clock::now() >= deadline || !state_->pump(deadline)) return !state_->focused;
  }
  return true;
}

std::expected<void, KeyboardPasteError> KeyboardPaster::type_chord(PasteChord chord) {
  State& state = *state_;
  if (!can_type()) return std::unexpected(KeyboardPasteError::Unavailable);
  if (state.failed) return std::unexpected(KeyboardPasteError::Failed);
  if (wl_display_dispatch_queue_pending(state.display, state.queue.get()) < 0) {
    return std::unexpected(KeyboardPasteError::Failed);
  }
  if (state.focused) return std::unexpected(KeyboardPasteError::StillFocused);

  prepare_chord();
  const auto& made = *state.prepared;
  if (!made) return std::unexpected(KeyboardPasteError::Failed);
  auto file = keymap_file(made->text);
  if (!file) return std::unexpected(KeyboardPasteError::Failed);

  state.virtual_keyboard.reset(zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(
      state.keyboard_manager.get(), state.seat()));
  zwp_virtual_keyboard_v1* keyboard = state.virtual_keyboard.get();
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, file->first.get(),
                                 file->second);
  const PasteKey& key = made->key;
  const std::uint32_t held = key.control_mask | (chord.shift ? key.shift_mask : 0);
  const std::uint32_t time = monotonic_ms();
  zwp_virtual_keyboard_v1_modifiers(keyboard, held, 0, 0, key.group);
  zwp_virtual_keyboard_v1_key(keyboard, time, key.keycode, WL_KEYBOARD_KEY_STATE_PRESSED);
  zwp_virtual_keyboard_v1_key(keyboard, time + 1, key.keycode, WL_KEYBOARD_KEY_STATE_RELEASED);
  zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, key.group);
  if (!state.round_trip()) {
    state.failed = true;
    return std::unexpected(KeyboardPasteError::Failed);
  }
  return {};
}

}  // namespace teskpick
