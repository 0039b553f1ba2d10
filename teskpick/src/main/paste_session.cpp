#include "paste_session.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "copy_back.hpp"
#include "gobject_ptr.hpp"
#include "hyprland_ipc.hpp"

namespace teskpick {
namespace {

using namespace std::chrono_literals;

// wl-copy takes the clipboard within a few milliseconds of being started; a clipboard
// that has not changed by then is not going to show the entry.
constexpr guint kClipboardWaitMs = 1000;
// How long the keyboard may take to leave the picker's surfaces once they are gone.
constexpr auto kLeaveWait = 500ms;

void say(const std::string& line) { std::fprintf(stderr, "teskpick: %s\n", line.c_str()); }

void say_not_pasted(const std::string& why) {
  say("the entry is on the clipboard, but was not pasted: " + why);
}

std::vector<std::filesystem::path> desktop_entry_dirs() {
  return application_dirs(std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"),
                          std::getenv("HOME"));
}

PasteKeys keys_for(const std::optional<std::string>& app_id, const PickState& state) {
  return choose_paste_keys(app_id, state.options.keys, desktop_entry_dirs());
}

void paste_through_hyprland(PickState& state) {
  // The compositor moves the keyboard to the target itself, but not while a surface of
  // ours still holds it.
  if (state.keyboard) state.keyboard->wait_for_leave(kLeaveWait);
  const HyprlandTarget& target = *state.hyprland_target;
  const auto class_name =
      target.class_name.empty() ? std::nullopt : std::optional(target.class_name);
  const auto sent = hyprland_send_shortcut(target.address, keys_for(class_name, state));
  if (!sent) say_not_pasted(describe(sent.error()));
}

void paste_through_keyboard(PickState& state) {
  KeyboardPaster& keyboard = *state.keyboard;
  const auto app_id = keyboard.target_app_id();
  if (keyboard.lists_toplevels() && !app_id) {
    say_not_pasted("no window had the keyboard when the panel opened");
    return;
  }
  if (!keyboard.wait_for_leave(kLeaveWait)) {
    say_not_pasted("the panel did not let go of the keyboard");
    return;
  }
  const auto typed =
      keyboard.type_chord(PasteChord{keys_for(app_id, state) == PasteKeys::CtrlShiftV});
  if (typed) return;
  switch (typed.error()) {
    case KeyboardPasteError::Unavailable:
      say("pasting is not available on this desktop; the entry is on the clipboard");
      break;
    case KeyboardPasteError::StillFocused:
      say_not_pasted("the panel did not let go of the keyboard");
      break;
    case KeyboardPasteError::Failed:
      say_not_pasted("the virtual keyboard failed");
      break;
  }
}

// The panel is gone: the chord goes to the window it came from, by the first way this
// desktop offers.
void paste(PickState& state) {
  if (state.hyprland_target) {
    paste_through_hyprland(state);
  } else if (state.hyprland_answered) {
    say_not_pasted("no window had the keyboard when the panel opened");
  } else if (state.keyboard && state.keyboard->can_type()) {
    paste_through_keyboard(state);
  } else {
    say("pasting is not available on this desktop; the entry is on the clipboard");
  }
}

// A paste that waits for the clipboard to change to the entry.
struct PendingPaste {
  SharedPickState state;
  SharedCloseAction close;
  tesk::GObjectPtr<GdkClipboard> clipboard;
  tesk::GObjectPtr<GApplication> application;  // held until the paste is done
  gulong changed = 0;
  guint time_out = 0;
};

void finish(PendingPaste* pending, bool clipboard_changed) {
  g_signal_handler_disconnect(pending->clipboard.get(), pending->changed);
  if (clipboard_changed) g_source_remove(pending->time_out);
  (*pending->close)();
  if (clipboard_changed) {
    // The compositor sees the panel's surface go before the chord is sent.
    gdk_display_sync(gdk_clipboard_get_display(pending->clipboard.get()));
    paste(*pending->state);
  } else {
    say("nothing was pasted: the clipboard did not take the entry in time");
  }
  pending->state->keyboard.reset();
  pending->state->picking = false;
  if (pending->application) g_application_release(pending->application.get());
  delete pending;
}

}  // namespace

void note_paste_origin(PickState& state, GdkDisplay* display, bool paste_by_default,
                       const std::optional<nlohmann::json>& active_window_reply) {
  state.paste_by_default = paste_by_default;
  state.hyprland_answered = active_window_reply.has_value();
  state.hyprland_target = active_window_reply.and_then(paste_target_from_json);
  state.keyboard = KeyboardPaster::open(display);
  state.picking = false;
}

void pick_entry(GtkWindow* window, const ClipEntry& entry, Pick pick, const SharedPickState& state,
                const SharedCloseAction& close) {
  if (state->picking) return;
  if (pick == Pick::Copy) {
    copy_to_clipboard(entry);
    (*close)();
    return;
  }
  GdkClipboard* clipboard = gtk_widget_get_clipboard(GTK_WIDGET(window));
  if (!copy_to_clipboard(entry)) {
    say("nothing was pasted: the entry could not be put on the clipboard");
    (*close)();
    return;
  }
  // The panel has the keyboard, so the compositor tells it when wl-copy has taken the
  // clipboard; that cannot come before the main loop runs again.
  state->picking = true;
  auto* pending =
      new PendingPaste{state, close, tesk::GObjectPtr<GdkClipboard>::ref(clipboard), {}, 0, 0};
  if (GtkApplication* application = gtk_window_get_application(window)) {
    pending->application = tesk::GObjectPtr<GApplication>::ref(G_APPLICATION(application));
    g_application_hold(pending->application.get());
  }
  pending->changed = g_signal_connect_swapped(
      clipboard, "changed", G_CALLBACK(+[](PendingPaste* waiting) { finish(waiting, true); }),
      pending);
  pending->time_out = g_timeout_add(
      kClipboardWaitMs,
      +[](gpointer waiting) -> gboolean {
        finish(static_cast<PendingPaste*>(waiting), false);
        return G_SOURCE_REMOVE;
      },
      pending);
}

}  // namespace teskpick
