#include "copy_back.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "child_launch.hpp"
#include "regular_file.hpp"
#include "unique_fd.hpp"

namespace teskpick {
namespace {

constexpr const char* kWlCopy = "wl-copy";
// As much as a pipe takes at once by default: each turn of the loop writes one piece.
constexpr std::size_t kPiece = 64 * 1024;

// One wl-copy and what is left to hand it. It lives until the child has been reaped and
// the caller told, whichever comes last.
struct CopyJob {
  std::function<void(CopyBackEnd)> done;
  bool wait_for_exit = false;
  pid_t pid = -1;
  UniqueFd pipe;  // the writing end, non-blocking; none once the text is all written
  std::string text;
  std::size_t written = 0;
  guint writer = 0;
  guint deadline = 0;
  bool reported = false;
  bool exited = false;

  bool writing() const { return static_cast<bool>(pipe); }
};

void drop_if_finished(CopyJob* job) {
  if (job->reported && job->exited) delete job;
}

void report(CopyJob* job, CopyBackEnd end) {
  if (job->reported) return;
  job->reported = true;
  if (job->writer != 0) g_source_remove(job->writer);
  if (job->deadline != 0) g_source_remove(job->deadline);
  job->writer = 0;
  job->deadline = 0;
  job->pipe.reset();
  const auto done = std::move(job->done);
  done(end);
}

void written_whole(CopyJob* job) {
  job->pipe.reset();
  job->writer = 0;
  if (!job->wait_for_exit) report(job, CopyBackEnd::Handed);
}

gboolean on_writable(gint, GIOCondition, gpointer data) {
  auto* job = static_cast<CopyJob*>(data);
  while (job->written < job->text.size()) {
    const std::size_t size = std::min(kPiece, job->text.size() - job->written);
    const ssize_t n = ::write(job->pipe.get(), job->text.data() + job->written, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
    if (n <= 0) {
      // wl-copy went away (or closed its input) before it had the whole text.
      job->writer = 0;
      report(job, CopyBackEnd::Failed);
      drop_if_finished(job);
      return G_SOURCE_REMOVE;
    }
    job->written += static_cast<std::size_t>(n);
  }
  written_whole(job);
  drop_if_finished(job);
  return G_SOURCE_REMOVE;
}

gboolean on_deadline(gpointer data) {
  auto* job = static_cast<CopyJob*>(data);
  job->deadline = 0;
  // Nothing of ours is in it yet: ending it loses nothing, and frees the pipe it blocks.
  if (!job->exited) ::kill(job->pid, SIGKILL);
  report(job, CopyBackEnd::TimedOut);
  drop_if_finished(job);
  return G_SOURCE_REMOVE;
}

void on_exit(GPid, gint status, gpointer data) {
  auto* job = static_cast<CopyJob*>(data);
  job->exited = true;
  if (job->writing()) {
    report(job, CopyBackEnd::Failed);
  } else if (job->wait_for_exit) {
    report(job, WIFEXITED(status) && WEXITSTATUS(status) == 0 ? CopyBackEnd::Handed
                                                              : CopyBackEnd::Failed);
  }
  drop_if_finished(job);
}

void report_later(std::function<void(CopyBackEnd)> done, CopyBackEnd end) {
  auto* call = new std::pair(std::move(done), end);
  g_idle_add_once(
      +[](gpointer data) {
        auto* owned = static_cast<std::pair<std::function<void(CopyBackEnd)>, CopyBackEnd>*>(data);
        owned->first(owned->second);
        delete owned;
      },
      call);
}

std::vector<std::string> arguments(const ClipEntry& entry, bool name_type) {
  if (is_image(entry) || name_type) return {"--type", entry.mime_type};
  return {};
}

// The standard input wl-copy reads the entry from, and for a text the end we write it to.
struct Input {
  UniqueFd child_end;
  UniqueFd our_end;
};

std::optional<Input> input_for(const ClipEntry& entry) {
  if (entry.mime_type == "image/png") {
    if (!entry.image_path) return std::nullopt;
    // Anything but a regular file counts as missing: a FIFO would keep wl-copy waiting
    // for a writer, and a device or a folder is no image.
    auto image = open_regular_file(*entry.image_path);
    if (!image) return std::nullopt;
    return Input{std::move(*image), UniqueFd()};
  }
  if (!entry.content) return std::nullopt;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
  Input input{UniqueFd(ends[0]), UniqueFd(ends[1])};
  // Only our end waits for nothing: wl-copy reads as it always does.
  const int flags = ::fcntl(input.our_end.get(), F_GETFL);
  if (flags < 0 || ::fcntl(input.our_end.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return std::nullopt;
  }
  return input;
}

std::expected<pid_t, int> start_wl_copy(const std::vector<std::string>& args, int input) {
  const UniqueFd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  if (!null) return std::unexpected(errno);
  const auto launch = ChildLaunch::prepare(kWlCopy, args, {input, null.get(), null.get()});
  if (!launch) return std::unexpected(launch.error());
  return launch->start();
}

}  // namespace

void copy_back(const ClipEntry& entry, CopyBackOptions options,
               std::function<void(CopyBackEnd)> done) {
  auto input = input_for(entry);
  if (!input) return report_later(std::move(done), CopyBackEnd::NotStarted);
  const auto pid = start_wl_copy(arguments(entry, options.name_type), input->child_end.get());
  // Only wl-copy may hold the reading end: should it stop reading, the write then fails
  // instead of waiting on a reader that is still us.
  input->child_end.reset();
  if (!pid) return report_later(std::move(done), CopyBackEnd::NotStarted);

  auto* job = new CopyJob;
  job->done = std::move(done);
  job->wait_for_exit = options.wait_for_exit;
  job->pid = *pid;
  g_child_watch_add(job->pid, on_exit, job);
  job->deadline = g_timeout_add(static_cast<guint>(options.deadline.count()), on_deadline, job);
  if (input->our_end) {
    job->pipe = std::move(input->our_end);
    job->text = *entry.content;
    job->writer =
        g_unix_fd_add(job->pipe.get(), static_cast<GIOCondition>(G_IO_OUT | G_IO_ERR | G_IO_HUP),
                      on_writable, job);
    return;
  }
  // An image file is wl-copy's whole input from the start.
  if (!job->wait_for_exit) {
    job->writer = g_idle_add(
        +[](gpointer data) -> gboolean {
          auto* handed = static_cast<CopyJob*>(data);
          handed->writer = 0;
          report(handed, CopyBackEnd::Handed);
          drop_if_finished(handed);
          return G_SOURCE_REMOVE;
        },
        job);
  }
}

}  // namespace teskpick
