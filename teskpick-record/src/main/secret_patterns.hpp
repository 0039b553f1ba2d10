// The secrets --ignore-secrets keeps out of the history: only forms that nothing but a
// secret takes: a published fixed prefix, a private key's block or file, or a secret in
// the place that names it (an AWS credentials setting, an Authorization header, the
// password of a URL). Anything that merely looks random stays out of this list, and so do
// the placeholders of documentation, since a false positive loses a copy the user wanted.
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
