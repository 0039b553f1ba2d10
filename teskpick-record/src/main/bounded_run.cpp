#include "bounded_run.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "child_exchange.hpp"
#include "child_launch.hpp"
#include "running_child.hpp"
#include "unique_fd.hpp"

namespace teskpick {
namespace {

struct Pipe {
  UniqueFd read;
  UniqueFd write;
};

std::expected<Pipe, int> make_pipe() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return std::unexpected(errno);
  return Pipe{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

}  // namespace

std::expected<BoundedRun, int> run_bounded(const std::string& program,
                                           const std::vector<std::string>& arguments,
                                           std::string_view input, const RunLimits& limits) {
  auto in = make_pipe();
  if (!in) return std::unexpected(in.error());
  auto out = make_pipe();
  if (!out) return std::unexpected(out.error());
  auto err = make_pipe();
  if (!err) return std::unexpected(err.error());
  const auto launch = ChildLaunch::prepare(program, arguments,
                                           {in->read.get(), out->write.get(), err->write.get()});
  if (!launch) return std::unexpected(launch.error());

  const Deadline deadline = std::chrono::steady_clock::now() + limits.time;
  auto child = RunningChild::start(*launch);
  if (!child) return std::unexpected(child.error());
  // The child holds its own copies now. Ours would keep the reads from ever seeing the
  // end of its output, and a write from failing once it has gone.
  in->read.reset();
  out->write.reset();
  err->write.reset();

  auto exchanged =
      exchange_with_child({std::move(in->write), std::move(out->read), std::move(err->read)}, input,
                          deadline, {limits.output, limits.error_end});
  if (!exchanged) return std::unexpected(exchanged.error());
  BoundedRun run{BoundedRun::End::Exited, 0, std::move(exchanged->out), std::move(exchanged->err)};
  // A child that is cut short is killed and reaped as `child` goes, before its owner
  // hears of it.
  if (exchanged->end == Exchanged::End::TooMuchOutput) {
    run.end = BoundedRun::End::TooMuchOutput;
    return run;
  }
  const auto status = exchanged->end == Exchanged::End::TimedOut
                          ? std::expected<std::optional<int>, int>(std::nullopt)
                          : child->wait_until(deadline);
  if (!status) return std::unexpected(status.error());
  if (!*status) {
    run.end = BoundedRun::End::TimedOut;
    return run;
  }
  run.wait_status = **status;
  return run;
}

}  // namespace teskpick
