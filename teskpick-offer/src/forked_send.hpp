// Writing one paste's bytes from a child process of its own, so that a program that asks
// for the clipboard and then never reads (or reads slowly) holds up no other paste, nor
// the serving of the display's events.
#pragma once

#include <expected>
#include <string_view>

#include "unique_fd.hpp"

namespace teskpick {

// Once, before the first send: SIGPIPE ignored, so that a reader that goes away ends
// only its own write; children reaped by the kernel as they end (SA_NOCLDWAIT), none
// ever waited for. The errno value when a signal's disposition could not be set.
std::expected<void, int> prepare_forked_sends();

// Writes `bytes` to `target` from a child that closes `unshared` first (the display's
// socket, which is the parent's alone to use) and is ended after a minute at the most.
// `target` is closed here either way; the errno value when no child could be started.
std::expected<void, int> send_from_child(UniqueFd target, std::string_view bytes, int unshared);

}  // namespace teskpick
