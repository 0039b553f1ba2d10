/*
 * Starts a helper program with its standard output on a pipe and turns its first line into one
 * result for the caller's callback. Once the child runs, a heap-allocated job is shared by three
 * main-loop sources: pipe reader, deadline timer and child watch. Reader or deadline gives the
 * answer, the watch records the exit, and the job is freed after both have happened, in either
 * order. On Ready the pipe's reading end outlives the job inside the object handed to the
 * callback, where end of file later shows that the helper is gone.
 */
#include "clipboard_offer.hpp"

#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "child_launch.hpp"
#include "helper_program.hpp"
#include "history_store.hpp"
#include "unique_fd.hpp"

namespace teskpick {
namespace {

// The panel is gone by the time the formats are asked for: a history held by another
// program may keep the pick waiting a little, rather than give back one format of many.
constexpr std::chrono::milliseconds kFormatsBusyTimeout{500};

using Done = std::function<void(OfferEnd, std::shared_ptr<const RunningOffer>)>;

// The program's output after its answer: nothing until it ends.
class OfferOutput final : public RunningOffer {
 public:
  explicit OfferOutput(UniqueFd output) : output_(std::move(output)) {}
  // Relies on the descriptor being non-blocking: EAGAIN means a writer still holds the pipe open.
  // End of file, another error or even one further byte of output counts as no longer serving.
  bool serving() const override {
    char byte = 0;
    ssize_t n = 0;
    do {
      n = ::read(output_.get(), &byte, 1);
    } while (n < 0 && errno == EINTR);
    return n < 0 && errno == EAGAIN;
  }

 private:
  UniqueFd output_;
};

struct OfferJob {
  Done done;
  pid_t pid = -1;
  UniqueFd output;
  std::string said;
  guint reader = 0;
  guint deadline = 0;
  bool answered = false;
  bool exited = false;
};

// Callers must not touch the job after this, as it may be gone.
void drop_if_finished(OfferJob* job) {
  if (job->answered && job->exited) delete job;
}

void answer(OfferJob* job, OfferEnd end) {
  if (job->answered) return;
  job->answered = true;
  // The sources hold the raw job pointer and the reader watches its descriptor, so both go before
  // the descriptor is moved or closed. A source that is itself running zeroes its id first,
  // because its G_SOURCE_REMOVE return already removes it.
  if (job->reader != 0) g_source_remove(job->reader);
  if (job->deadline != 0) g_source_remove(job->deadline);
  job->reader = 0;
  job->deadline = 0;
  std::shared_ptr<const RunningOffer> running;
  if (end == OfferEnd::Ready) running = std::make_shared<OfferOutput>(std::move(job->output));
  job->output.reset();
  const auto done = std::move(job->done);
  done(end, std::move(running));
}

// The answer is one line: "ready" or "unsupported". Anything else, or nothing before the
// output ends, is a failure the program has given its own line to.
std::optional<OfferEnd> answer_in(const std::string& said) {
  const auto end = said.find('\n');
  if (end == std::string::npos) return std::nullopt;
  const std::string line = said.substr(0, end);
  if (line == "ready") return OfferEnd::Ready;
  if (line == "unsupported") return OfferEnd::Unsupported;
  return OfferEnd::Failed;
}

gboolean on_output(gint, GIOCondition, gpointer data) {
  auto* job = static_cast<OfferJob*>(data);
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(job->output.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return G_SOURCE_CONTINUE;
    if (n <= 0) break;
    job->said.append(buffer, static_cast<std::size_t>(n));
    if (const auto end = answer_in(job->said)) {
      job->reader = 0;
      answer(job, *end);
      drop_if_finished(job);
      return G_SOURCE_REMOVE;
    }
    // Caps what a helper that sends no newline can make us store: past 256 bytes it has failed.
    if (job->said.size() > sizeof buffer) break;
  }
  job->reader = 0;
  answer(job, OfferEnd::Failed);
  drop_if_finished(job);
  return G_SOURCE_REMOVE;
}

gboolean on_deadline(gpointer data) {
  auto* job = static_cast<OfferJob*>(data);
  job->deadline = 0;
  // Once the child is reaped its pid may belong to another process, hence the check. After a kill
  // the job stays until the child watch fires.
  if (!job->exited) ::kill(job->pid, SIGKILL);
  answer(job, OfferEnd::TimedOut);
  drop_if_finished(job);
  return G_SOURCE_REMOVE;
}

void on_exit(GPid, gint, gpointer data) {
  auto* job = static_cast<OfferJob*>(data);
  // Gives no answer here, since the last line may still be unread in the pipe; the reader finds it
  // or the end of file.
  job->exited = true;
  drop_if_finished(job);
}

void answer_later(Done done, OfferEnd end) {
  auto* call = new std::pair(std::move(done), end);
  g_idle_add_once(
      +[](gpointer data) {
        auto* owned = static_cast<std::pair<Done, OfferEnd>*>(data);
        owned->first(owned->second, nullptr);
        delete owned;
      },
      call);
}

std::string offer_program() {
  return helper_program("teskpick-offer", "teskpick-offer", TESKPICK_INSTALLED_OFFER);
}

}  // namespace

void start_offer(std::int64_t entry_id, Done done, std::chrono::milliseconds deadline) {
  start_offer_program(offer_program(), entry_id, std::move(done), deadline);
}

void start_offer_program(const std::string& program, std::int64_t entry_id, Done done,
                         std::chrono::milliseconds deadline) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return answer_later(std::move(done), OfferEnd::Failed);
  UniqueFd ours(ends[0]);
  UniqueFd theirs(ends[1]);
  const UniqueFd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  const int flags = ::fcntl(ours.get(), F_GETFL);
  // The read loop runs until EAGAIN and would block the main loop without O_NONBLOCK. The flag
  // affects only our end, not the helper's.
  if (!null || flags < 0 || ::fcntl(ours.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
    return answer_later(std::move(done), OfferEnd::Failed);
  }
  const auto launch = ChildLaunch::prepare(program, {"--entry", std::to_string(entry_id)},
                                           {null.get(), theirs.get(), STDERR_FILENO});
  const auto pid = launch ? launch->start() : std::unexpected(launch.error());
  if (!pid) return answer_later(std::move(done), OfferEnd::Failed);
  // Only the program may hold the writing end: its end is then the end of our reading.
  theirs.reset();

  auto* job = new OfferJob;
  job->done = std::move(done);
  job->pid = *pid;
  job->output = std::move(ours);
  g_child_watch_add(job->pid, on_exit, job);
  job->reader = g_unix_fd_add(
      job->output.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), on_output, job);
  job->deadline = g_timeout_add(static_cast<guint>(deadline.count()), on_deadline, job);
}

bool has_other_formats(std::int64_t entry_id) {
  auto store = HistoryStore::open(kFormatsBusyTimeout);
  if (!store) return false;
  const auto formats = store->formats(entry_id);
  return formats && !formats->empty();
}

}  // namespace teskpick
