#include "child_launch.hpp"

#include <signal.h>
#include <unistd.h>

#include <utility>

extern char** environ;

namespace teskpick {
namespace {

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  pointers.reserve(texts.size() + 1);
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

void ChildLaunch::FileActionsDeleter::operator()(posix_spawn_file_actions_t* actions) const {
  posix_spawn_file_actions_destroy(actions);
  delete actions;
}

void ChildLaunch::AttributesDeleter::operator()(posix_spawnattr_t* attributes) const {
  posix_spawnattr_destroy(attributes);
  delete attributes;
}

std::expected<ChildLaunch, int> ChildLaunch::prepare(
    const std::string& program, const std::vector<std::string>& arguments, ChildStreams streams,
    std::optional<std::vector<std::string>> environment) {
  ChildLaunch launch;
  launch.argv_text_.reserve(arguments.size() + 1);
  launch.argv_text_.push_back(program);
  launch.argv_text_.insert(launch.argv_text_.end(), arguments.begin(), arguments.end());
  launch.argv_ = pointers_to(launch.argv_text_);
  launch.environment_ = std::move(environment);
  if (launch.environment_) launch.envp_ = pointers_to(*launch.environment_);

  auto actions = std::make_unique<posix_spawn_file_actions_t>();
  if (const int error = posix_spawn_file_actions_init(actions.get()); error != 0) {
    return std::unexpected(error);
  }
  launch.actions_.reset(actions.release());
  for (const auto& [from, to] :
       {std::pair{streams.in, STDIN_FILENO}, std::pair{streams.out, STDOUT_FILENO},
        std::pair{streams.err, STDERR_FILENO}}) {
    if (const int error = posix_spawn_file_actions_adddup2(launch.actions_.get(), from, to);
        error != 0) {
      return std::unexpected(error);
    }
  }
  if (const int error =
          posix_spawn_file_actions_addclosefrom_np(launch.actions_.get(), STDERR_FILENO + 1);
      error != 0) {
    return std::unexpected(error);
  }

  auto attributes = std::make_unique<posix_spawnattr_t>();
  if (const int error = posix_spawnattr_init(attributes.get()); error != 0) {
    return std::unexpected(error);
  }
  launch.attributes_.reset(attributes.release());
  // The picker ignores SIGPIPE for its own writes; an ignored signal would survive the
  // exec, so the child gets the default back.
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(launch.attributes_.get(), &defaults);
  posix_spawnattr_setflags(launch.attributes_.get(), POSIX_SPAWN_SETSIGDEF);
  return launch;
}

std::expected<pid_t, int> ChildLaunch::start() const {
  pid_t pid = -1;
  char* const* envp = environment_ ? envp_.data() : environ;
  const int error =
      posix_spawnp(&pid, argv_[0], actions_.get(), attributes_.get(), argv_.data(), envp);
  if (error != 0) return std::unexpected(error);
  return pid;
}

}  // namespace teskpick
