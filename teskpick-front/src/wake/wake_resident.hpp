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
  // How long a resident may take to take the connection and answer it: a resident that
  // socket activation starts on this very request first opens its display and builds its
  // picker. One that answers later has not taken the request and does not act on it.
  std::chrono::milliseconds reply{3000};
};

// Tries the sockets in order and sends `request` to each until a resident takes it.
// A socket is tried only when it is a socket owned by this user, and the request is
// sent only when the process at the other end runs as this user too (its credentials
// as the kernel gives them). Whether a resident took the request (answered
// kResidentReply); one that serves another display (kOtherDisplayReply), closes the
// connection or does not answer in time has not, and the next socket is tried.
bool wake_resident(const std::vector<std::string>& sockets, const WakeRequest& request,
                   const WakeLimits& limits = {});

}  // namespace teskpick
