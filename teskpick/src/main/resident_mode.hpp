// `teskpick --resident`: a picker that stays. It builds the window and the panel once,
// keeps them hidden with the toolkit, renderer, fonts and theme warm, and shows them
// when `teskpick` (the key binding's front program) asks over its socket, so the panel
// is there within a frame of the key press. Each showing is the present, as a picker of
// its own run would draw it; leaving it hides it. It serves the display it opened alone.
#pragma once

#include "paste_session.hpp"

namespace teskpick {

// Runs until it is ended by a signal (terminate, interrupt, hang-up); the exit status:
// 0, or 1 with one line on standard error when it cannot listen (another resident runs
// for this display, there is no runtime directory, the socket from socket activation
// is unusable) or cannot open its display.
int run_resident(const char* application_id, PasteOptions paste);

}  // namespace teskpick
