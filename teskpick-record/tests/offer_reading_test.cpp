// Reading a format from its source through a pipe, with the sources a copy may come from:
// ones that write and close, write too much, never write, never close, or die half-way.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "unique_fd.hpp"
#include "watch/offer_reading.hpp"

namespace teskpick {
namespace {

using std::chrono::milliseconds;

Deadline in(milliseconds wait) { return std::chrono::steady_clock::now() + wait; }

// Long enough never to be reached by a source that does end: a read that waited for it
// would report TimedOut, not the end it met.
constexpr milliseconds kNeverReached{60000};

void write_text(int fd, const std::string& text) {
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST(OfferReading, EndsAtTheSourcesEndItsBoundOrItsDeadline) {
  struct Case {
    const char* what;
    std::string written;
    bool keeps_open;  // the source holds its end without closing it
    std::size_t max_bytes;
    ReadEnd end;
    std::string bytes;
  };
  const Case cases[] = {
      {"whole", "hello", false, 100, ReadEnd::Whole, "hello"},
      {"exactly the bound", "hello", false, 5, ReadEnd::Whole, "hello"},
      {"nothing, then closed", "", false, 100, ReadEnd::Whole, ""},
      {"one byte too many", "hello", false, 4, ReadEnd::TooLarge, "hello"},
      {"never writes", "", true, 100, ReadEnd::TimedOut, ""},
      {"never closes", "abc", true, 100, ReadEnd::TimedOut, "abc"},
      {"too many, and never closes", "hello", true, 2, ReadEnd::TooLarge, "hel"},
  };
  for (const Case& c : cases) {
    std::vector<UniqueFd> held;
    const OfferedBytes got = read_offered(
        [&](int write_end) {
          write_text(write_end, c.written);
          if (c.keeps_open) held.emplace_back(::dup(write_end));
          return true;
        },
        c.max_bytes, in(c.keeps_open ? milliseconds(200) : kNeverReached));
    EXPECT_EQ(got.end, c.end) << c.what;
    EXPECT_EQ(got.bytes, c.bytes) << c.what;
  }
}

TEST(OfferReading, ARequestThatDidNotGoOutFails) {
  const OfferedBytes got = read_offered([](int) { return false; }, 100, in(kNeverReached));
  EXPECT_EQ(got.end, ReadEnd::Failed);
}

// A source in a process of its own, writing to the pipe's write end as its standard
// output, with every other descriptor of the test's closed: the read end above all, or
// the source would never see its reader go.
class ForkedSource {
 public:
  explicit ForkedSource(std::function<void()> body) : body_(std::move(body)) {}
  ~ForkedSource() {
    if (pid_ > 0) wait();
  }

  bool start(int write_end) {
    pid_ = ::fork();
    if (pid_ != 0) return pid_ > 0;
    ::signal(SIGPIPE, SIG_DFL);
    if (::dup2(write_end, STDOUT_FILENO) < 0 || ::close_range(3, ~0U, 0) != 0) ::_exit(126);
    body_();
    ::_exit(0);
  }

  // The wait status once the source has ended.
  int wait() {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

 private:
  std::function<void()> body_;
  pid_t pid_ = -1;
};

// Only system calls in the forked source: nothing that allocates.
void write_or_exit(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + at, bytes.size() - at);
    if (n <= 0) ::_exit(1);
    at += static_cast<std::size_t>(n);
  }
}

TEST(OfferReading, TakesMoreThanAPipeHoldsWhole) {
  std::string image(1024 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 31 % 251);
  ForkedSource source([&] { write_or_exit(image); });
  const OfferedBytes got = read_offered([&](int write_end) { return source.start(write_end); },
                                        image.size(), in(kNeverReached));
  EXPECT_EQ(got.end, ReadEnd::Whole);
  EXPECT_EQ(got.bytes.size(), image.size());
  EXPECT_TRUE(got.bytes == image);
}

// Beyond the bound the rest is read and dropped: a source that ends finishes its write
// unharmed, and one that writes without end is let go at the deadline.
TEST(OfferReading, ReadsPastTheBoundWithoutKeepingIt) {
  constexpr std::size_t kBound = 1000;
  const std::string large(1024 * 1024, 'y');
  ForkedSource ending([&] { write_or_exit(large); });
  const OfferedBytes got = read_offered([&](int write_end) { return ending.start(write_end); },
                                        kBound, in(kNeverReached));
  EXPECT_EQ(got.end, ReadEnd::TooLarge);
  EXPECT_EQ(got.bytes, large.substr(0, kBound + 1));
  const int ended = ending.wait();
  EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0) << ended;

  const std::string chunk(4096, 'x');
  ForkedSource endless([&] {
    for (;;) write_or_exit(chunk);
  });
  const OfferedBytes cut = read_offered([&](int write_end) { return endless.start(write_end); },
                                        kBound, in(milliseconds(300)));
  EXPECT_EQ(cut.end, ReadEnd::TooLarge);
  EXPECT_EQ(cut.bytes.size(), kBound + 1);
  const int status = endless.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
}

// A source that dies half-way closes its end as any other does: the read ends there,
// with what came, and does not wait for the deadline.
TEST(OfferReading, ASourceThatDiesEndsTheRead) {
  ForkedSource source([] {
    write_or_exit("part of");
    ::raise(SIGKILL);
  });
  const OfferedBytes got =
      read_offered([&](int write_end) { return source.start(write_end); }, 100, in(kNeverReached));
  EXPECT_EQ(got.end, ReadEnd::Whole);
  EXPECT_EQ(got.bytes, "part of");
  const int status = source.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

}  // namespace
}  // namespace teskpick
