// Putting a chosen entry back on the Wayland clipboard. The picker does not serve the
// clipboard itself: it hands the data to wl-copy, which keeps serving it after the
// picker has gone.
#pragma once

#include "clip_entry.hpp"

namespace teskpick {

// A PNG entry is copied from its image file, which becomes wl-copy's standard input
// unread, and only from a regular file: a path naming anything else copies nothing, as
// a missing file does. Any other entry's text is written through a pipe. Failures are
// silent, and wl-copy is never waited for. wl-copy is found through PATH. Expects SIGPIPE
// to be ignored, so that a wl-copy that stops reading ends the write instead of the
// process.
void copy_to_clipboard(ClipEntry entry);

}  // namespace teskpick
