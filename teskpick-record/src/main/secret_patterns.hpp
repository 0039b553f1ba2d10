// The secrets --ignore-secrets keeps out of the history: only forms that nothing but a
// secret takes, a published fixed prefix or a private-key block. Anything that merely
// looks random stays out of this list, since a false positive loses a copy the user
// wanted.
#pragma once

#include <span>
#include <string_view>

namespace teskpick {

struct SecretPattern {
  std::string_view name;     // what the skip line calls it: "a GitHub token"
  std::string_view pattern;  // ICU syntax, searched anywhere in the text
};

std::span<const SecretPattern> secret_patterns();

}  // namespace teskpick
