// What a clipboard capture is, told from its bytes alone: text, one of the image
// formats the picker can show, or nothing worth keeping.
#pragma once

#include <optional>
#include <string_view>

namespace teskpick {

enum class ClipKind { Text, Png, Jpeg, Gif, Webp, Bmp };

// The MIME type a row of this kind is recorded with (and decoded as, for images).
std::string_view mime_type_of(ClipKind kind);

// The image format whose signature the bytes begin with, if any.
std::optional<ClipKind> image_signature(std::string_view bytes);

// Empty, or only white space as GLib tells it (g_unichar_isspace): the Unicode space
// separators and the tab, line feed, form feed and carriage return; not the vertical
// tab or U+0085. `text` is valid UTF-8.
bool is_blank(std::string_view text);

// None for what is not recorded: empty or blank text, and bytes that are neither
// valid UTF-8 nor a known image.
std::optional<ClipKind> classify_clip(std::string_view bytes);

}  // namespace teskpick
