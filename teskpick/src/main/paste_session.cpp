#include "paste_session.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "clipboard_offer.hpp"
#include "copy_back.hpp"
#include "gobject_ptr.hpp"
#include "hyprland_ipc.hpp"

namespace teskpick {
namespace {

using namespace std::chrono_literals;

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

// One pick on its way once the panel has gone, with what was noted of the window the
// panel came from at its showing. The application is held until it is done.
struct PickJob {
  ClipEntry entry;
  SharedPickState state;
  std::uint64_t showing = 0;
  bool hyprland_answered = false;
  std::optional<HyprlandTarget> hyprland_target;
  std::unique_ptr<KeyboardPaster> keyboard;
  std::shared_ptr<const RunningOffer> offer;
  tesk::GObjectPtr<GApplication> application;

  PickJob() = default;
  PickJob(const PickJob&) = delete;
  PickJob& operator=(const PickJob&) = delete;
  ~PickJob() {
    if (application) g_application_release(application.get());
  }
};
using Job = std::shared_ptr<PickJob>;

PasteKeys keys_for(const std::optional<std::string>& app_id, const PickJob& job) {
  return choose_paste_keys(app_id, job.state->options.keys, desktop_entry_dirs());
}

void paste_through_hyprland(PickJob& job) {
  // The compositor moves the keyboard to the target itself, but not while a surface of
  // ours still holds it.
  if (job.keyboard) job.keyboard->wait_for_leave(kLeaveWait);
  const HyprlandTarget& target = *job.hyprland_target;
  const auto class_name =
      target.class_name.empty() ? std::nullopt : std::optional(target.class_name);
  const auto sent = hyprland_send_shortcut(target.address, keys_for(class_name, job));
  if (!sent) say_not_pasted(describe(sent.error()));
}

void paste_through_keyboard(PickJob& job) {
  KeyboardPaster& keyboard = *job.keyboard;
  const auto app_id = keyboard.target_app_id();
  if (keyboard.lists_toplevels() && !app_id) {
    say_not_pasted("no window had the keyboard when the panel opened");
    return;
  }
  if (!keyboard.wait_for_leave(kLeaveWait)) {
    say_not_pasted("the panel did not let go of the keyboard");
    return;
  }
  // Right before the chord: a window that was mapped or focused meanwhile would get it.
  switch (keyboard.target_focus()) {
    case TargetFocus::Closed:
      say_not_pasted("the window it was for has closed");
      return;
    case TargetFocus::Other:
      say_not_pasted("another window took the focus");
      return;
    case TargetFocus::Same:
    case TargetFocus::Unknown:
      break;
  }
  const auto typed =
      keyboard.type_chord(PasteChord{keys_for(app_id, job) == PasteKeys::CtrlShiftV});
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

// The offer is the clipboard and the panel is gone: the chord goes to the window the
// panel came from, by the first way this desktop offers.
void paste(PickJob& job) {
  if (job.state->showing != job.showing) {
    // The keyboard is the new panel's now: the chord would land in it.
    say_not_pasted("the panel was opened again");
  } else if (job.offer && !job.offer->serving()) {
    say("nothing was pasted: another copy took the clipboard first");
  } else if (job.hyprland_target) {
    paste_through_hyprland(job);
  } else if (job.hyprland_answered) {
    say_not_pasted("no window had the keyboard when the panel opened");
  } else if (job.keyboard && job.keyboard->can_type()) {
    paste_through_keyboard(job);
  } else {
    say("pasting is not available on this desktop; the entry is on the clipboard");
  }
}

std::string seconds_of(std::chrono::milliseconds deadline) {
  return std::to_string(deadline.count() / 1000);
}

// wl-copy, with the entry's type named where it stands in for the offer, and the paste
// once it has taken the clipboard (it ends once it serves it).
void copy_then_paste_with_wl_copy(const Job& job) {
  const CopyBackOptions options{.name_type = true, .wait_for_exit = true};
  copy_back(job->entry, options, [job, options](CopyBackEnd end) {
    switch (end) {
      case CopyBackEnd::Handed:
        paste(*job);
        break;
      case CopyBackEnd::NotStarted:
        say("nothing was pasted: the entry could not be put on the clipboard");
        break;
      case CopyBackEnd::Failed:
        say("nothing was pasted: the clipboard did not take the entry");
        break;
      case CopyBackEnd::TimedOut:
        say("nothing was pasted: wl-copy did not take the entry within " +
            seconds_of(options.deadline) + " seconds and was ended");
        break;
    }
  });
}

void copy_then_paste(const Job& job) {
  start_offer(job->entry.id, [job](OfferEnd end, std::shared_ptr<const RunningOffer> running) {
    switch (end) {
      case OfferEnd::Ready:
        job->offer = std::move(running);
        paste(*job);
        break;
      case OfferEnd::Unsupported:
        copy_then_paste_with_wl_copy(job);
        break;
      case OfferEnd::Failed:
        say("nothing was pasted: the entry could not be put on the clipboard");
        break;
      case OfferEnd::TimedOut:
        say("nothing was pasted: the clipboard did not take the entry in time");
        break;
    }
  });
  // While the offer program starts and takes the clipboard.
  if (job->keyboard && !job->hyprland_target && job->keyboard->can_type()) {
    job->keyboard->prepare_chord();
  }
}

// Return's copy: failures say nothing, as they always have, but a wl-copy that holds the
// text unread is ended, and says so.
void copy_with_wl_copy(const Job& job, CopyBackOptions options) {
  copy_back(job->entry, options, [job, options](CopyBackEnd end) {
    if (end == CopyBackEnd::TimedOut) {
      say("wl-copy did not take the entry within " + seconds_of(options.deadline) +
          " seconds and was ended");
    }
  });
}

void copy(const Job& job) {
  if (!has_other_formats(job->entry.id)) return copy_with_wl_copy(job, {});
  start_offer(job->entry.id, [job](OfferEnd end, std::shared_ptr<const RunningOffer>) {
    switch (end) {
      case OfferEnd::Ready:
        break;
      case OfferEnd::Unsupported:
        // One format of many, under its own type, rather than none.
        copy_with_wl_copy(job, {.name_type = true});
        break;
      case OfferEnd::Failed:
        say("the entry could not be put on the clipboard");
        break;
      case OfferEnd::TimedOut:
        say("the entry could not be put on the clipboard in time");
        break;
    }
  });
}

}  // namespace

void note_paste_origin(PickState& state, GdkDisplay* display, bool paste_by_default,
                       const std::optional<nlohmann::json>& active_window_reply) {
  state.paste_by_default = paste_by_default;
  state.hyprland_answered = active_window_reply.has_value();
  state.hyprland_target = active_window_reply.and_then(paste_target_from_json);
  state.keyboard = KeyboardPaster::open(display);
  state.picking = false;
  ++state.showing;
}

void pick_entry(GtkWindow* window, const ClipEntry& entry, Pick pick, const SharedPickState& state,
                const SharedCloseAction& close) {
  if (state->picking) return;
  state->picking = true;
  auto job = std::make_shared<PickJob>();
  job->entry = entry;
  job->state = state;
  job->showing = state->showing;
  if (pick == Pick::Paste) {
    // The paste keeps what this showing noted; a later showing notes its own.
    job->hyprland_answered = state->hyprland_answered;
    job->hyprland_target = std::move(state->hyprland_target);
    job->keyboard = std::move(state->keyboard);
  }
  if (GtkApplication* application = gtk_window_get_application(window)) {
    job->application = tesk::GObjectPtr<GApplication>::ref(G_APPLICATION(application));
    g_application_hold(job->application.get());
  }
  (*close)();
  if (pick == Pick::Paste) {
    copy_then_paste(job);
  } else {
    copy(job);
  }
}

}  // namespace teskpick
