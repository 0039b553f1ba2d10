// The help text as users see it: one copy for the parser's tests and the program's.
#pragma once

namespace teskpick::testing_help {

// Adjacent literals join into one string, so a line ends only where "\n" is written, and a
// description split over several literals remains one long line. Descriptions start after 33
// characters: "--output <OUTPUT>" takes 6 + 17 and is padded with 10 spaces, while "--paste-keys
// <APP_ID=KEYS>" takes 6 + 26 and leaves room for just one. A longer option would move the whole
// column.
inline constexpr char kHelp[] =
    "Usage: teskpick [OPTIONS]\n"
    "\n"
    "Options:\n"
    "      --screenshot <SCREENSHOT>  Render the named view, capture it, then exit instead of "
    "running normally. Known views: \"history\"\n"
    "      --output <OUTPUT>          PNG path to write the capture to. Required together with "
    "--screenshot\n"
    "      --width <WIDTH>            Capture canvas width \u2014 matches the isolated "
    "compositor's output width (`tesk-capture --isolate-width`) [default: 1920]\n"
    "      --height <HEIGHT>          Capture canvas height \u2014 see `width` [default: 1080]\n"
    "      --resident                 Stay running with the picker built and hidden, and show it "
    "whenever `teskpick` runs\n"
    "      --paste                    Return and a click paste the entry into the window that "
    "had the keyboard, and Shift+Return and Shift+click only copy it (without it, the other way "
    "round)\n"
    "      --paste-keys <APP_ID=KEYS> Paste into windows of the application id APP_ID with KEYS, "
    "ctrl+v or ctrl+shift+v, instead of the keys its desktop entry suggests. May be repeated\n"
    "      --version                  Print the version and exit\n"
    "  -h, --help                     Print this help message and exit\n";

}  // namespace teskpick::testing_help
