// A pause of the recorder: `teskpick-record --pause` writes it, every recording and each
// showing of the picker read it. It lives in the user's runtime directory, so it never
// outlasts the session, and a pause whose end has come counts as none.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace teskpick {

struct RecordingPause {
  std::optional<std::int64_t> until;  // seconds since the Unix epoch; none: until resumed

  bool operator==(const RecordingPause&) const = default;
};

// <runtime dir>/teskpick-record.pause, for an absolute XDG_RUNTIME_DIR; none otherwise.
std::optional<std::string> pause_file_path(const char* xdg_runtime_dir);

// The file's one line: "until-resumed" or "until SECONDS".
std::string pause_file_text(const RecordingPause& pause);
// None for anything else, a line too long included.
std::optional<RecordingPause> parse_pause_file(std::string_view text);

// Whether the pause is on at `now`: one with an end stops at it.
bool pause_in_force(const RecordingPause& pause, std::int64_t now);

// The pause in force at `now`: none when there is no file, its pause has ended, or what
// lies there is no pause file (another kind of file, another content, another owner's
// file); such a thing never stops a recording.
std::optional<RecordingPause> read_pause(const std::string& path, std::int64_t now);

// Writes the pause whole, mode 0600, in place of what was there; the error is the line
// to show.
std::expected<void, std::string> write_pause(const std::string& path, const RecordingPause& pause);
// Ends any pause; no file is no error.
std::expected<void, std::string> remove_pause(const std::string& path);

}  // namespace teskpick
