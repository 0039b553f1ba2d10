// Where one of our programs that only another of ours runs is: the picker behind the
// key's `teskpick`, the recorder's image converter. They are installed in the libexec
// folder, out of the user's PATH, and found from the running program's own folder, so
// that an install whose prefix was moved, or staged below a DESTDIR, still uses its own.
#pragma once

#include <string>
#include <string_view>

namespace teskpick {

// `name` beside the running program when it is there and executable (the build folder
// holds every program side by side); else `from_bindir`, relative to the running
// program's folder (for example "../libexec/teskpick/teskpick-picker"); else, when the
// running program cannot tell where it is, `installed`, the path the build was
// configured for.
std::string helper_program(std::string_view name, std::string_view from_bindir,
                           std::string_view installed);

}  // namespace teskpick
