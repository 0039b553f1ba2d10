#include "process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace {

std::string temp_file_path(const char* tag) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/teskpick-" + tag + "-XXXXXX";
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  return pattern;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const SpawnOptions& options)
    : out_path_(temp_file_path("out")), err_path_(temp_file_path("err")) {
  std::string input_path;
  if (options.input) {
    input_path = temp_file_path("in");
    std::ofstream(input_path, std::ios::binary) << *options.input;
  }
  // The streams are opened before the fork, so the input file can go at once.
  const int in = ::open(input_path.empty() ? "/dev/null" : input_path.c_str(), O_RDONLY);
  const int out = ::open(out_path_.c_str(), O_WRONLY | O_TRUNC);
  const int err = ::open(err_path_.c_str(), O_WRONLY | O_TRUNC);
  if (!input_path.empty()) ::unlink(input_path.c_str());
  if (in < 0 || out < 0 || err < 0) throw std::runtime_error("cannot open the child's streams");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ != 0) {
    ::close(in);
    ::close(out);
    ::close(err);
    return;
  }
  for (const auto& [name, value] : options.environment) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(err, 2);
  // Nothing of the test process leaks into the child.
  for (int fd = 3; fd < 1024; ++fd) ::close(fd);
  ::setpgid(0, 0);
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

Process::Process(Process&& other) noexcept
    : pid_(other.pid_),
      status_(other.status_),
      peak_rss_kib_(other.peak_rss_kib_),
      out_path_(std::move(other.out_path_)),
      err_path_(std::move(other.err_path_)) {
  other.pid_ = -1;
}

Process::~Process() {
  if (pid_ > 0 && running()) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (!out_path_.empty()) ::unlink(out_path_.c_str());
  if (!err_path_.empty()) ::unlink(err_path_.c_str());
}

bool Process::running() {
  if (status_) return false;
  int status = 0;
  rusage usage{};
  const pid_t done = ::wait4(pid_, &status, WNOHANG, &usage);
  if (done == pid_) {
    status_ = status;
    peak_rss_kib_ = usage.ru_maxrss;
  }
  return !status_;
}

void Process::signal(int number) const { ::kill(pid_, number); }

ProcessResult Process::wait(std::chrono::milliseconds limit) {
  ProcessResult result;
  result.timed_out = !wait_until([this] { return !running(); }, limit);
  if (status_) {
    result.exited = WIFEXITED(*status_);
    result.exit_code = result.exited ? WEXITSTATUS(*status_) : -1;
    result.signal = WIFSIGNALED(*status_) ? WTERMSIG(*status_) : 0;
    result.peak_rss_kib = peak_rss_kib_;
  }
  result.out = read_output(out_path_);
  result.err = read_output(err_path_);
  return result;
}

std::string Process::read_output(const std::string& path) const {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

ProcessResult run(const std::vector<std::string>& argv, const SpawnOptions& options,
                  std::chrono::milliseconds limit) {
  Process process(argv, options);
  return process.wait(limit);
}

}  // namespace testing_support
