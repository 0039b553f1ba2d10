/*
 * Tells image entries from others by a case-sensitive MIME type prefix.
 */
#include "clip_entry.hpp"

namespace teskpick {

bool is_image(const ClipEntry& entry) { return entry.mime_type.starts_with("image/"); }

}  // namespace teskpick
