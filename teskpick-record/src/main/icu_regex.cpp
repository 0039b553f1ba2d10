#include "icu_regex.hpp"

#include <dlfcn.h>

// The C interface alone: nothing of ICU is linked.
#define U_SHOW_CPLUSPLUS_API 0
#include <unicode/uregex.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/uvernum.h>

#include <chrono>
#include <cstdint>
#include <format>
#include <limits>
#include <optional>
#include <vector>

namespace teskpick {
namespace {

// ICU renames every entry point after its version (uregex_open is uregex_open_76): the
// headers' macros give the name to look up.
#define TESKPICK_ICU_NAME_TEXT(name) #name
#define TESKPICK_ICU_NAME(name) TESKPICK_ICU_NAME_TEXT(name)

// How long one search may take, by the length of the text. A pattern linear in the text
// took some 170 ms a MiB of ordinary text ([a-z]+[0-9]{6}, on a shared build machine): the
// allowance leaves a machine fifteen times slower, or as loaded, room to finish, and still
// stops a pattern that backtracks without end. A fixed count of the engine's steps cannot do both,
// since the steps of a linear search grow with the text: any count that stops a runaway pattern
// soon also stops a plain one on a large text, and the copy would be lost.
constexpr std::chrono::milliseconds kSearchBase{500};
constexpr std::chrono::milliseconds kSearchPerMiB{3000};

std::chrono::steady_clock::time_point search_deadline(std::size_t text_bytes) {
  const double mebibytes = static_cast<double>(text_bytes) / (1024.0 * 1024.0);
  return std::chrono::steady_clock::now() + kSearchBase +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double, std::milli>(kSearchPerMiB.count() * mebibytes));
}

// ICU calls it every few thousand steps of a search; false ends the search.
UBool before_deadline(const void* context, std::int32_t /*steps*/) {
  const auto* deadline = static_cast<const std::chrono::steady_clock::time_point*>(context);
  return std::chrono::steady_clock::now() < *deadline;
}

struct IcuFunctions {
  decltype(&uregex_open) open = nullptr;
  decltype(&uregex_close) close = nullptr;
  decltype(&uregex_setUText) set_text = nullptr;
  decltype(&utext_openUTF8) open_utf8 = nullptr;
  decltype(&utext_close) close_text = nullptr;
  decltype(&uregex_find) find = nullptr;
  decltype(&uregex_matches) matches = nullptr;
  decltype(&uregex_setMatchCallback) set_match_callback = nullptr;
  decltype(&u_strFromUTF8) from_utf8 = nullptr;
  decltype(&u_errorName) error_name = nullptr;
};

template <typename Function>
bool look_up(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

// Loaded once and kept for the life of the process, as a linked library would be.
std::expected<IcuFunctions, std::string> load_icu() {
  static const std::expected<IcuFunctions, std::string> loaded =
      []() -> std::expected<IcuFunctions, std::string> {
    const std::string library_name = "libicui18n.so." U_ICU_VERSION_SHORT;
    void* library = ::dlopen(library_name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      const char* why = ::dlerror();
      return std::unexpected(
          std::format("ICU ({}) cannot be loaded: {}", library_name, why ? why : "unknown error"));
    }
    IcuFunctions icu;
    // The uc functions come along as the i18n library's own dependency.
    if (!look_up(library, TESKPICK_ICU_NAME(uregex_open), icu.open) ||
        !look_up(library, TESKPICK_ICU_NAME(uregex_close), icu.close) ||
        !look_up(library, TESKPICK_ICU_NAME(uregex_setUText), icu.set_text) ||
        !look_up(library, TESKPICK_ICU_NAME(utext_openUTF8), icu.open_utf8) ||
        !look_up(library, TESKPICK_ICU_NAME(utext_close), icu.close_text) ||
        !look_up(library, TESKPICK_ICU_NAME(uregex_find), icu.find) ||
        !look_up(library, TESKPICK_ICU_NAME(uregex_matches), icu.matches) ||
        !look_up(library, TESKPICK_ICU_NAME(uregex_setMatchCallback), icu.set_match_callback) ||
        !look_up(library, TESKPICK_ICU_NAME(u_strFromUTF8), icu.from_utf8) ||
        !look_up(library, TESKPICK_ICU_NAME(u_errorName), icu.error_name)) {
      return std::unexpected(
          std::format("ICU ({}) lacks a function the recorder needs", library_name));
    }
    return icu;
  }();
  return loaded;
}

std::optional<std::vector<UChar>> utf16_of(const IcuFunctions& icu, std::string_view text) {
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() / 2)) {
    return std::nullopt;
  }
  const auto length = static_cast<std::int32_t>(text.size());
  std::vector<UChar> wide(text.size() + 1);
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t written = 0;
  icu.from_utf8(wide.data(), static_cast<std::int32_t>(wide.size()), &written, text.data(), length,
                &status);
  if (U_FAILURE(status)) return std::nullopt;
  wide.resize(static_cast<std::size_t>(written));
  return wide;
}

}  // namespace

struct IcuRegex::Compiled {
  IcuFunctions icu;
  URegularExpression* regex = nullptr;
  ~Compiled() {
    if (regex != nullptr) icu.close(regex);
  }
};

IcuRegex::IcuRegex(std::unique_ptr<Compiled> compiled) : compiled_(std::move(compiled)) {}
IcuRegex::IcuRegex(IcuRegex&&) noexcept = default;
IcuRegex& IcuRegex::operator=(IcuRegex&&) noexcept = default;
IcuRegex::~IcuRegex() = default;

std::expected<IcuRegex, std::string> IcuRegex::compile(std::string_view pattern) {
  auto icu = load_icu();
  if (!icu) return std::unexpected(icu.error());
  const auto wide = utf16_of(*icu, pattern);
  if (!wide) return std::unexpected(std::string("not valid UTF-8"));
  auto compiled = std::make_unique<Compiled>();
  compiled->icu = *icu;
  UParseError where{};
  UErrorCode status = U_ZERO_ERROR;
  compiled->regex =
      icu->open(wide->data(), static_cast<std::int32_t>(wide->size()), 0, &where, &status);
  if (U_FAILURE(status)) {
    compiled->regex = nullptr;
    return std::unexpected(std::format("{} at offset {}", icu->error_name(status), where.offset));
  }
  return IcuRegex(std::move(compiled));
}

std::expected<bool, RegexError> IcuRegex::run(std::string_view text, bool whole) const {
  const IcuFunctions& icu = compiled_->icu;
  UErrorCode status = U_ZERO_ERROR;
  // Set for each search, since it points at this one's deadline.
  const auto deadline = search_deadline(text.size());
  icu.set_match_callback(compiled_->regex, before_deadline, &deadline, &status);
  if (U_FAILURE(status)) return std::unexpected(RegexError::Failed);
  // ICU reads the UTF-8 in place, through a text object that must not outlive this call.
  UText view = UTEXT_INITIALIZER;
  icu.open_utf8(&view, text.data(), static_cast<std::int64_t>(text.size()), &status);
  if (U_FAILURE(status)) return std::unexpected(RegexError::Failed);
  icu.set_text(compiled_->regex, &view, &status);
  const UBool found = U_FAILURE(status) ? false
                      : whole           ? icu.matches(compiled_->regex, 0, &status)
                                        : icu.find(compiled_->regex, 0, &status);
  UErrorCode detach = U_ZERO_ERROR;
  UText empty = UTEXT_INITIALIZER;
  icu.open_utf8(&empty, "", 0, &detach);
  icu.set_text(compiled_->regex, &empty, &detach);
  icu.set_match_callback(compiled_->regex, nullptr, nullptr, &detach);
  icu.close_text(&empty);
  icu.close_text(&view);
  if (status == U_REGEX_STOPPED_BY_CALLER) return std::unexpected(RegexError::TooCostly);
  if (U_FAILURE(status)) return std::unexpected(RegexError::Failed);
  return found != 0;
}

std::expected<bool, RegexError> IcuRegex::search(std::string_view text) const {
  return run(text, false);
}

std::expected<bool, RegexError> IcuRegex::matches_whole(std::string_view text) const {
  return run(text, true);
}

}  // namespace teskpick
