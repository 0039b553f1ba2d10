// A history that could not be opened, read or written, in the recorder's words.
#pragma once

#include <string_view>

#include "record_failure.hpp"
#include "store_error.hpp"

namespace teskpick {

// "cannot <doing> in <history.db>: <SQLite's message>", for example "cannot clear the
// history in /home/me/.local/share/teskpick/history.db: database is locked"), marked
// history_busy when SQLite gave up waiting for another connection's lock. A place of the
// history refused as not private gives its refusal_line alone.
RecordFailure store_failure(std::string_view doing, const StoreError& error);

}  // namespace teskpick
