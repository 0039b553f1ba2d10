#include "image_converter.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <format>
#include <span>
#include <system_error>
#include <utility>

#include "bounded_run.hpp"
#include "converter_protocol.hpp"
#include "helper_program.hpp"
#include "image_limits.hpp"
#include "png_check.hpp"

namespace teskpick {
namespace {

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

// "20 s", or "0.3 s" for the short limits of tests.
std::string seconds(std::chrono::milliseconds time) {
  return std::format("{} s", std::chrono::duration<double>(time).count());
}

// What is wrong with a PNG the converter wrote: libspng's words, or its size.
std::string png_fault(const ImageRejection& rejection) {
  if (rejection.reason == ImageRejection::Reason::TooLarge) {
    return std::format("it is {}x{} pixels, more than {} pixels or {} on a side",
                       rejection.claimed.width, rejection.claimed.height, kMaxImagePixels,
                       kMaxImageSide);
  }
  return rejection.detail;
}

// The converter's PNG, once it reads through like a copied one.
std::expected<std::string, std::string> checked_png(std::string png) {
  const auto checked =
      check_png(std::span(reinterpret_cast<const std::uint8_t*>(png.data()), png.size()));
  if (!checked) return std::unexpected(png_fault(checked.error()));
  return png;
}

}  // namespace

std::string converter_path() {
  return helper_program(kConverterName, TESKPICK_CONVERTER_FROM_BINDIR,
                        TESKPICK_INSTALLED_CONVERTER);
}

std::expected<ConverterVerdict, RecordFailure> run_converter(const std::string& converter,
                                                             std::string_view bytes,
                                                             std::string_view mime_type,
                                                             const ConverterLimits& limits) {
  const auto failure = [&](const std::string& why) {
    return std::unexpected(
        RecordFailure{"cannot convert the " + std::string(mime_type) + " to PNG: " + why});
  };
  auto ran = run_bounded(converter, {std::string(mime_type)}, bytes,
                         {limits.time, limits.output, kConverterErrorLimit});
  if (!ran) return failure(converter + ": " + std::generic_category().message(ran.error()));
  switch (ran->end) {
    case BoundedRun::End::TimedOut:
      return failure(converter + " did not finish within " + seconds(limits.time));
    case BoundedRun::End::TooMuchOutput:
      return ConverterVerdict(std::unexpected(ImageRefused{std::format(
          "skipped an {} whose PNG would be more than {} bytes", mime_type, limits.output)}));
    case BoundedRun::End::Exited:
      break;
  }

  const auto status = static_cast<ConverterStatus>(
      WIFEXITED(ran->wait_status) ? WEXITSTATUS(ran->wait_status) : -1);
  if (status == ConverterStatus::Converted) {
    auto png = checked_png(std::move(ran->out));
    if (!png) return failure(converter + " gave no valid PNG: " + png.error());
    return std::move(*png);
  }
  // Its own words come after its prefix; a library's warning has none.
  std::string_view said = last_line(ran->err);
  const bool worded = said.starts_with(kConverterPrefix);
  if (worded) said.remove_prefix(kConverterPrefix.size());
  if (status == ConverterStatus::Refused && worded && !said.empty()) {
    return ConverterVerdict(std::unexpected(ImageRefused{std::string(said)}));
  }
  return failure(converter + " " + how_it_ended(ran->wait_status, said));
}

}  // namespace teskpick
