#include "image_converter.hpp"

#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "clip_kind.hpp"
#include "converter_protocol.hpp"
#include "unique_fd.hpp"
#include "whole_stream.hpp"

extern char** environ;

namespace teskpick {
namespace {

// What the converter left behind once it ended.
struct Ended {
  int wait_status = 0;
  std::string out;
  std::string err;
};

// A file in memory for each of the converter's standard streams. Unlike pipes they
// never fill, so the recorder writes the image, waits for the converter to end and
// reads what it wrote, with no poll loop and no chance of each side waiting on the
// other.
std::expected<UniqueFd, int> memory_file(const char* name) {
  UniqueFd fd(::memfd_create(name, MFD_CLOEXEC));
  if (!fd) return std::unexpected(errno);
  return fd;
}

std::expected<std::string, int> read_from_start(int fd) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return std::unexpected(errno);
  return read_to_end(fd);
}

std::expected<pid_t, int> spawn(const std::string& converter, std::string_view mime_type,
                                const UniqueFd& in, const UniqueFd& out, const UniqueFd& err) {
  posix_spawn_file_actions_t actions;
  if (const int error = posix_spawn_file_actions_init(&actions); error != 0) {
    return std::unexpected(error);
  }
  int error = 0;
  for (const auto& [from, to] :
       {std::pair{in.get(), STDIN_FILENO}, std::pair{out.get(), STDOUT_FILENO},
        std::pair{err.get(), STDERR_FILENO}}) {
    if (error == 0) error = posix_spawn_file_actions_adddup2(&actions, from, to);
  }
  std::string type(mime_type);
  std::string program(converter);
  char* argv[] = {program.data(), type.data(), nullptr};
  pid_t pid = -1;
  if (error == 0) error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return std::unexpected(error);
  return pid;
}

// Runs the converter to its end. Errors are errno values, of the start above all (a
// converter that is missing or not executable).
std::expected<Ended, int> run(const std::string& converter, std::string_view bytes,
                              std::string_view mime_type) {
  auto in = memory_file("image");
  if (!in) return std::unexpected(in.error());
  auto out = memory_file("png");
  if (!out) return std::unexpected(out.error());
  auto err = memory_file("errors");
  if (!err) return std::unexpected(err.error());
  if (auto written = write_all(in->get(), bytes); !written) return std::unexpected(written.error());
  if (::lseek(in->get(), 0, SEEK_SET) != 0) return std::unexpected(errno);

  const auto pid = spawn(converter, mime_type, *in, *out, *err);
  if (!pid) return std::unexpected(pid.error());
  Ended ended;
  while (::waitpid(*pid, &ended.wait_status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno);
  }
  auto png = read_from_start(out->get());
  if (!png) return std::unexpected(png.error());
  auto words = read_from_start(err->get());
  if (!words) return std::unexpected(words.error());
  ended.out = std::move(*png);
  ended.err = std::move(*words);
  return ended;
}

// The last line the converter wrote on standard error: its own verdict comes last,
// after any warning of the libraries it uses.
std::string_view last_line(std::string_view text) {
  while (text.ends_with('\n')) text.remove_suffix(1);
  const auto start = text.rfind('\n');
  return start == std::string_view::npos ? text : text.substr(start + 1);
}

// How the converter ended, for a failure: "ended with status 1: cannot write ...".
std::string how_it_ended(const Ended& ended) {
  std::string said(last_line(ended.err));
  if (said.starts_with(kConverterPrefix)) said.erase(0, kConverterPrefix.size());
  std::string how = WIFSIGNALED(ended.wait_status)
                        ? "ended by signal " + std::to_string(WTERMSIG(ended.wait_status)) + " (" +
                              ::strsignal(WTERMSIG(ended.wait_status)) + ")"
                        : "ended with status " + std::to_string(WEXITSTATUS(ended.wait_status));
  return said.empty() ? how : how + ": " + said;
}

}  // namespace

std::string converter_path() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return TESKPICK_INSTALLED_CONVERTER;
  const std::filesystem::path beside = self.parent_path() / kConverterName;
  if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  return (self.parent_path() / TESKPICK_CONVERTER_FROM_BINDIR).lexically_normal().string();
}

std::expected<ConverterVerdict, RecordFailure> run_converter(const std::string& converter,
                                                             std::string_view bytes,
                                                             std::string_view mime_type) {
  const auto failure = [&](const std::string& why) {
    return std::unexpected(
        RecordFailure{"cannot convert the " + std::string(mime_type) + " to PNG: " + why});
  };
  auto ended = run(converter, bytes, mime_type);
  if (!ended) return failure(converter + ": " + std::generic_category().message(ended.error()));

  const auto status = static_cast<ConverterStatus>(
      WIFEXITED(ended->wait_status) ? WEXITSTATUS(ended->wait_status) : -1);
  if (status == ConverterStatus::Converted) {
    if (image_signature(ended->out) != ClipKind::Png) return failure(converter + " gave no PNG");
    return std::move(ended->out);
  }
  const std::string_view said = last_line(ended->err);
  if (status == ConverterStatus::Refused && said.starts_with(kConverterPrefix) &&
      said.size() > kConverterPrefix.size()) {
    return ConverterVerdict(
        std::unexpected(ImageRefused{std::string(said.substr(kConverterPrefix.size()))}));
  }
  return failure(converter + " " + how_it_ended(*ended));
}

}  // namespace teskpick
