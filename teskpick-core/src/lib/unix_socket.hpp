// Short exchanges with a compositor over its Unix socket: connected with time-outs on
// every read and write, sent whole.
#pragma once

#include <sys/time.h>

#include <string>
#include <string_view>

#include "unique_fd.hpp"

namespace teskpick {

// A stream socket connected to `path`, each read and write on it waiting at most
// `timeout`; an empty owner when the path cannot be a socket address or nothing accepts
// there.
UniqueFd connect_unix_socket(const std::string& path, timeval timeout);

// All of `bytes` sent, without SIGPIPE for a peer that has gone.
bool send_all(int fd, std::string_view bytes);

}  // namespace teskpick
