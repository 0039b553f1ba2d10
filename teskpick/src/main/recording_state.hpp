// Whether the recorder is paused (teskpick-record --pause), as each showing of the panel
// tells the user.
#pragma once

namespace teskpick {

// Read from the pause file in the runtime directory at this moment; no pause file, an
// ended pause or anything unreadable there is no pause.
bool recording_paused_now();

}  // namespace teskpick
