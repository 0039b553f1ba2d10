#include "forked_send.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "whole_stream.hpp"

namespace teskpick {
namespace {

// However slowly a reader takes the bytes, a paste is over well before this; a reader
// that stopped reading gives up its writer then.
constexpr unsigned kSendSeconds = 60;

}  // namespace

std::expected<void, int> prepare_forked_sends() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  if (::sigaction(SIGPIPE, &ignore, nullptr) != 0) return std::unexpected(errno);
  struct sigaction no_zombies {};
  no_zombies.sa_handler = SIG_DFL;
  no_zombies.sa_flags = SA_NOCLDWAIT;
  sigemptyset(&no_zombies.sa_mask);
  if (::sigaction(SIGCHLD, &no_zombies, nullptr) != 0) return std::unexpected(errno);
  return {};
}

std::expected<void, int> send_from_child(UniqueFd target, std::string_view bytes, int unshared) {
  const pid_t child = ::fork();
  if (child < 0) return std::unexpected(errno);
  if (child > 0) return {};
  // Only what is safe after a fork: the child writes and ends, without returning into
  // the parent's code or running its destructors.
  ::close(unshared);
  // The picker reads the end of our standard output as the end of the offer: a writer
  // still at work is not the offer.
  ::close(STDOUT_FILENO);
  ::alarm(kSendSeconds);
  const bool written = write_all(target.get(), bytes).has_value();
  ::_exit(written ? 0 : 1);
}

}  // namespace teskpick
