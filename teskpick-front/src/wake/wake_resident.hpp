// The front program's side of a resident picker: one request over its socket. Nothing
// here may wait long or trust what it finds: a socket left by a resident that died, one
// that another user put in place, or a resident that no longer answers all mean "no
// resident", and the caller starts the picker the usual way.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "resident_address.hpp"

namespace teskpick {

struct WakeLimits {
  // How long a resident that took the connection may take to answer it: a resident that
  // socket activation starts on this very request first builds its picker.
  std::chrono::milliseconds reply{3000};
};

// Tries the sockets in order and sends `request` to the first resident that answers.
// A socket is tried only when it is a socket owned by this user, and the request is
// sent only when the process at the other end runs as this user too (its credentials
// as the kernel gives them). Whether a resident took the request.
bool wake_resident(const std::vector<std::string>& sockets, ResidentRequest request,
                   const WakeLimits& limits = {});

}  // namespace teskpick
