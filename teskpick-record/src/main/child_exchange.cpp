#include "child_exchange.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>

#include "bounded_text.hpp"

namespace teskpick {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

// SIGPIPE ignored while the child's input is written, as long as the exchange lasts: a
// child that ends without reading it all then fails a write with EPIPE instead of ending
// this process. What was set before comes back afterwards.
class IgnoredSigpipe {
 public:
  IgnoredSigpipe() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    saved_ = ::sigaction(SIGPIPE, &ignore, &previous_) == 0;
  }
  IgnoredSigpipe(const IgnoredSigpipe&) = delete;
  IgnoredSigpipe& operator=(const IgnoredSigpipe&) = delete;
  ~IgnoredSigpipe() {
    if (saved_) ::sigaction(SIGPIPE, &previous_, nullptr);
  }

 private:
  struct sigaction previous_ {};
  bool saved_ = false;
};

std::expected<void, int> make_non_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) return std::unexpected(errno);
  return {};
}

// One write of what is left of the input. The child's input is closed once it has all,
// or once it has stopped reading: its verdict will say what became of it.
std::expected<void, int> feed(UniqueFd& in, std::string_view& input) {
  const ssize_t written = ::write(in.get(), input.data(), std::min(input.size(), kChunk));
  if (written < 0) {
    if (errno == EAGAIN || errno == EINTR) return {};
    if (errno != EPIPE) return std::unexpected(errno);
    in.reset();
    return {};
  }
  input.remove_prefix(static_cast<std::size_t>(written));
  if (input.empty()) in.reset();
  return {};
}

// One read into `buffer`: what came, nothing when nothing is there yet, and at the end
// of the stream nothing with `from` closed.
std::expected<std::string_view, int> read_some(UniqueFd& from, std::span<char> buffer) {
  const ssize_t got = ::read(from.get(), buffer.data(), buffer.size());
  if (got > 0) return std::string_view(buffer.data(), static_cast<std::size_t>(got));
  if (got == 0) {
    from.reset();
    return std::string_view();
  }
  if (errno == EAGAIN || errno == EINTR) return std::string_view();
  return std::unexpected(errno);
}

}  // namespace

std::expected<Exchanged, int> exchange_with_child(ChildPipes pipes, std::string_view input,
                                                  Deadline deadline, const ExchangeLimits& limits) {
  for (const int fd : {pipes.in.get(), pipes.out.get(), pipes.err.get()}) {
    if (const auto made = make_non_blocking(fd); !made) return std::unexpected(made.error());
  }
  const IgnoredSigpipe ignored;
  if (input.empty()) pipes.in.reset();
  Exchanged exchanged;
  std::array<char, kChunk> buffer;
  while (pipes.out || pipes.err) {
    const int timeout = poll_timeout(deadline);
    if (timeout == 0) {
      exchanged.end = Exchanged::End::TimedOut;
      return exchanged;
    }
    // A closed end is -1, which poll passes over.
    pollfd ends[] = {
        {pipes.in.get(), POLLOUT, 0}, {pipes.out.get(), POLLIN, 0}, {pipes.err.get(), POLLIN, 0}};
    if (::poll(ends, std::size(ends), timeout) < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(errno);
    }
    if (ends[0].revents != 0) {
      if (const auto fed = feed(pipes.in, input); !fed) return std::unexpected(fed.error());
    }
    if (ends[1].revents != 0) {
      const auto got = read_some(pipes.out, buffer);
      if (!got) return std::unexpected(got.error());
      if (!append_within(exchanged.out, *got, limits.output)) {
        exchanged.end = Exchanged::End::TooMuchOutput;
        return exchanged;
      }
    }
    if (ends[2].revents != 0) {
      const auto got = read_some(pipes.err, buffer);
      if (!got) return std::unexpected(got.error());
      append_keeping_end(exchanged.err, *got, limits.error_end);
    }
  }
  return exchanged;
}

}  // namespace teskpick
