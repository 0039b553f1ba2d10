#include "watch/offer_reading.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "unique_fd.hpp"

namespace teskpick {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

}  // namespace

OfferedBytes read_until_end(int read_end, std::size_t max_bytes, Deadline deadline) {
  // One byte beyond the bound tells a format of exactly `max_bytes` from a larger one.
  const std::size_t keep =
      max_bytes == std::numeric_limits<std::size_t>::max() ? max_bytes : max_bytes + 1;
  OfferedBytes got;
  // Beyond the bound the rest is read and dropped, until the end or the deadline: a
  // source whose reader went away in the middle may be ended by SIGPIPE, and an
  // application's clipboard would go with it.
  bool too_large = false;
  char dropped[kChunk];
  const auto end_with = [&](ReadEnd end) {
    got.end = too_large ? ReadEnd::TooLarge : end;
    return got;
  };
  for (;;) {
    // Checked before each wait, not only by poll: a source that writes without pause
    // would otherwise keep every poll ready past the deadline.
    const int timeout = poll_timeout(deadline);
    if (timeout == 0) return end_with(ReadEnd::TimedOut);
    pollfd ready{.fd = read_end, .events = POLLIN, .revents = 0};
    const int polled = ::poll(&ready, 1, timeout);
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return end_with(ReadEnd::Failed);
    if (polled == 0) return end_with(ReadEnd::TimedOut);
    ssize_t n = 0;
    if (too_large) {
      n = ::read(read_end, dropped, sizeof dropped);
    } else {
      const std::size_t before = got.bytes.size();
      const std::size_t room = std::min(kChunk, keep - before);
      got.bytes.resize(before + room);
      n = ::read(read_end, got.bytes.data() + before, room);
      got.bytes.resize(before + static_cast<std::size_t>(n > 0 ? n : 0));
      too_large = got.bytes.size() > max_bytes;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return end_with(ReadEnd::Failed);
    if (n == 0) return end_with(ReadEnd::Whole);
  }
}

OfferedBytes read_offered(const std::function<bool(int write_end)>& ask, std::size_t max_bytes,
                          Deadline deadline) {
  int ends[2];
  // Not O_NONBLOCK for both: the write end's flags are shared with the source, which
  // expects a pipe it can write to in the ordinary way.
  if (::pipe2(ends, O_CLOEXEC) != 0) return {};
  const UniqueFd read_end(ends[0]);
  UniqueFd write_end(ends[1]);
  const int flags = ::fcntl(read_end.get(), F_GETFL);
  if (flags < 0 || ::fcntl(read_end.get(), F_SETFL, flags | O_NONBLOCK) != 0) return {};
  if (!ask(write_end.get())) return {};
  // Ours closed, the stream ends once the source closes the copy it was sent.
  write_end.reset();
  return read_until_end(read_end.get(), max_bytes, deadline);
}

}  // namespace teskpick
