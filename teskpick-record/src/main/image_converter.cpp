#include "image_converter.hpp"

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "child_launch.hpp"
#include "clip_kind.hpp"
#include "converter_protocol.hpp"
#include "unique_fd.hpp"
#include "whole_stream.hpp"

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

  const auto launch = ChildLaunch::prepare(converter, {std::string(mime_type)},
                                           {in->get(), out->get(), err->get()});
  if (!launch) return std::unexpected(launch.error());
  const auto pid = launch->start();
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
std::string how_it_ended(int wait_status, std::string_view said) {
  std::string how = WIFSIGNALED(wait_status)
                        ? "ended by signal " + std::to_string(WTERMSIG(wait_status)) + " (" +
                              ::strsignal(WTERMSIG(wait_status)) + ")"
                        : "ended with status " + std::to_string(WEXITSTATUS(wait_status));
  return said.empty() ? how : how + ": " + std::string(said);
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
  // Its own words come after its prefix; a library's warning has none.
  std::string_view said = last_line(ended->err);
  const bool worded = said.starts_with(kConverterPrefix);
  if (worded) said.remove_prefix(kConverterPrefix.size());
  if (status == ConverterStatus::Refused && worded && !said.empty()) {
    return ConverterVerdict(std::unexpected(ImageRefused{std::string(said)}));
  }
  return failure(converter + " " + how_it_ended(ended->wait_status, said));
}

}  // namespace teskpick
