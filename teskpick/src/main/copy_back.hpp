// Putting a chosen entry back on the Wayland clipboard. The picker does not serve the
// clipboard itself: it hands the data to wl-copy, which keeps serving it after the
// picker has gone.
#pragma once

#include "clip_entry.hpp"

namespace teskpick {

// A PNG entry is copied from its image file, which becomes wl-copy's standard input
// unread, and only from a regular file: a path naming anything else copies nothing, as
// a missing file does. Any other entry's text is written through a pipe. Failures print
// nothing, and wl-copy is never waited for. wl-copy is found through PATH. Expects SIGPIPE
// to be ignored, so that a wl-copy that stops reading ends the write instead of the
// process. Whether wl-copy was started with the whole of the data: whether it has taken
// the clipboard is not known here.
bool copy_to_clipboard(ClipEntry entry);

}  // namespace teskpick
