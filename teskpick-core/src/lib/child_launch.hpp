// Starting a child process with chosen standard streams and nothing else of ours: every
// descriptor above the three streams is closed in the child, whatever its close-on-exec
// flag, so a descriptor opened carelessly elsewhere (the lock file above all) never
// outlives the picker inside a long-running wl-copy.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace teskpick {

// The descriptors that become the child's standard input, output and error. They are
// borrowed: the caller keeps and closes its own.
struct ChildStreams {
  int in = -1;
  int out = -1;
  int err = -1;
};

// Everything a start needs, prepared up front so that `start` allocates nothing and may
// run in a freshly forked copy of this process.
class ChildLaunch {
 public:
  // `program` is looked up through PATH; `environment` ("NAME=value" entries) replaces
  // this process's environment when given. Errors are errno values.
  static std::expected<ChildLaunch, int> prepare(
      const std::string& program, const std::vector<std::string>& arguments, ChildStreams streams,
      std::optional<std::vector<std::string>> environment = std::nullopt);

  // The child's process id, or the errno value when it could not be started (program
  // missing or not executable included).
  std::expected<pid_t, int> start() const;

  // Like start, for a child that must not outlive this process: it is killed (SIGKILL)
  // when the thread that calls this ends, the process with it, however that ends. It
  // leads a process group of its own, so that killing the group ends whatever it started
  // too. It starts with no signal blocked, whatever this thread blocks. `program` is run
  // by its path, not looked up through PATH. Returns once the child runs the program, or
  // with the errno value of what failed before.
  std::expected<pid_t, int> start_tied_to_parent() const;

 private:
  struct FileActionsDeleter {
    void operator()(posix_spawn_file_actions_t* actions) const;
  };
  struct AttributesDeleter {
    void operator()(posix_spawnattr_t* attributes) const;
  };

  ChildLaunch() = default;

  ChildStreams streams_;
  std::vector<std::string> argv_text_;
  std::vector<char*> argv_;
  std::optional<std::vector<std::string>> environment_;
  std::vector<char*> envp_;
  std::unique_ptr<posix_spawn_file_actions_t, FileActionsDeleter> actions_;
  std::unique_ptr<posix_spawnattr_t, AttributesDeleter> attributes_;
};

}  // namespace teskpick
