#pragma once

#include <string>
#include <string_view>

namespace teskpick {

// SHA-256 of the bytes in lowercase hex (64 characters): the row's content_hash and
// the name of an image's file.
std::string content_hash(std::string_view bytes);

}  // namespace teskpick
