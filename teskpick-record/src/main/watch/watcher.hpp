// `teskpick-record --watch`: the recorder as a long-running client of the session's
// display, recording each new copy of the clipboard (and with --primary of the primary
// selection) as it happens, with every format it offers.
#pragma once

#include "copy_rules.hpp"
#include "record_command_line.hpp"

namespace teskpick {

// Watches until the display goes away (status 1, one line) or SIGTERM or SIGINT ends it
// (status 0, after the write in progress). Without a display, without data control, or
// with another watcher of the same display and selection: one line and status 1.
int run_watcher(const RecordCli& cli, const Screens& screens);

}  // namespace teskpick
