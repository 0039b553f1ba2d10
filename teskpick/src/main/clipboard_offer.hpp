// Giving an entry back with every format it was recorded with: teskpick-offer, a program
// of ours, takes the clipboard through the compositor's data-control protocol (no window,
// no keyboard focus needed) and serves it until another copy takes it, as wl-copy does.
// It says on its output once its offer has become the selection, so that a paste waits
// for its own offer and never takes someone else's copy for it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace teskpick {

enum class OfferEnd {
  Ready,        // the offer is the selection
  Unsupported,  // the compositor offers no data control: wl-copy has to do
  Failed,       // the program failed (it said why on its own line) or could not start
  TimedOut,     // it did not answer in time and was ended
};

// The program once it has answered: it serves for as long as it runs.
class RunningOffer {
 public:
  virtual ~RunningOffer() = default;
  // Whether it still serves the clipboard: it ends as soon as another copy takes it.
  virtual bool serving() const = 0;
};

inline constexpr std::chrono::milliseconds kOfferDeadline{3000};

// Starts the program for the history entry `entry_id`. `done` is called once, from the
// main loop and never from inside this call, with the running offer when it is Ready.
// The program's own lines go to our standard error; it is reaped by the main loop, and a
// picker that quits leaves it serving.
void start_offer(std::int64_t entry_id,
                 std::function<void(OfferEnd, std::shared_ptr<const RunningOffer>)> done,
                 std::chrono::milliseconds deadline = kOfferDeadline);
// The same with another program in its place, for tests.
void start_offer_program(const std::string& program, std::int64_t entry_id,
                         std::function<void(OfferEnd, std::shared_ptr<const RunningOffer>)> done,
                         std::chrono::milliseconds deadline);

// Whether the history keeps formats of the entry beyond its own text or image, which only
// the offer gives back. A history that cannot be read says no.
bool has_other_formats(std::int64_t entry_id);

}  // namespace teskpick
