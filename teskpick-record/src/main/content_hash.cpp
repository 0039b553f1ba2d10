#include "content_hash.hpp"

#include <glib.h>

#include "gobject_ptr.hpp"

namespace teskpick {
std::string content_hash(std::string_view bytes) {
  // GLib writes the digest in lowercase hex already.
  const tesk::GFreePtr<gchar> hex(g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  return hex ? std::string(hex.get()) : std::string();
}

}  // namespace teskpick
