#include "hyprland_reply.hpp"

#include <array>
#include <cstddef>
#include <utility>

namespace teskpick {
namespace {

using nlohmann::json;
using IntPair = std::pair<std::int32_t, std::int32_t>;

template <typename T>
using Reader = std::optional<T> (*)(const json&);

// The parser keeps integers apart from numbers written with a fraction or an exponent,
// and stores non-negative ones unsigned; both integer kinds are range-checked here.
template <typename T>
std::optional<T> read_integer(const json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (!std::in_range<T>(number)) return std::nullopt;
    return static_cast<T>(number);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (!std::in_range<T>(number)) return std::nullopt;
    return static_cast<T>(number);
  }
  return std::nullopt;
}

std::optional<std::string> read_string(const json& value) {
  if (!value.is_string()) return std::nullopt;
  return value.get<std::string>();
}

std::optional<bool> read_boolean(const json& value) {
  if (!value.is_boolean()) return std::nullopt;
  return value.get<bool>();
}

// Hyprland has reported "fullscreen" as a boolean and, in later versions, as a mode
// number (0 for none); both are accepted.
std::optional<bool> read_fullscreen(const json& value) {
  if (value.is_boolean()) return value.get<bool>();
  if (const auto mode = read_integer<std::int64_t>(value)) return *mode != 0;
  return std::nullopt;
}

std::optional<IntPair> read_int_pair(const json& value) {
  if (!value.is_array() || value.size() != 2) return std::nullopt;
  const auto first = read_integer<std::int32_t>(value[0]);
  const auto second = read_integer<std::int32_t>(value[1]);
  if (!first || !second) return std::nullopt;
  return IntPair(*first, *second);
}

// A present member must read; a missing one gives `missing`, where none rejects the record.
template <typename T>
std::optional<T> field(const json* member, Reader<T> read, std::optional<T> missing = {}) {
  return member ? read(*member) : std::move(missing);
}

// The members of a record, by name from an object or by position from an array of
// exactly `N` elements; null where an object lacks the member.
template <std::size_t N>
std::optional<std::array<const json*, N>> members(const json& value,
                                                  const std::array<const char*, N>& names) {
  std::array<const json*, N> found{};
  if (value.is_array()) {
    if (value.size() != N) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i) found[i] = &value[i];
  } else if (value.is_object()) {
    for (std::size_t i = 0; i < N; ++i) {
      const auto it = value.find(names[i]);
      found[i] = it == value.end() ? nullptr : &*it;
    }
  } else {
    return std::nullopt;
  }
  return found;
}

}  // namespace

std::optional<json> parse_reply(std::string_view bytes) {
  // The parser would step over a byte-order mark, which is no JSON whitespace, and take a
  // NUL byte for the end of the input; JSON text holds neither.
  if (bytes.starts_with("\xEF\xBB\xBF") || bytes.contains('\0')) return std::nullopt;
  json value = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<ActiveWindow> read_active_window(const json& value) {
  const auto found = members<4>(value, {"class", "fullscreen", "at", "size"});
  if (!found) return std::nullopt;
  auto class_name = field<std::string>((*found)[0], read_string, std::string());
  const auto fullscreen = field<bool>((*found)[1], read_fullscreen, false);
  const auto at = field<IntPair>((*found)[2], read_int_pair);
  const auto size = field<IntPair>((*found)[3], read_int_pair);
  if (!class_name || !fullscreen || !at || !size) return std::nullopt;
  return ActiveWindow{std::move(*class_name), *fullscreen, *at, *size};
}

std::optional<Monitor> read_monitor(const json& value) {
  const auto found = members<6>(value, {"name", "x", "y", "width", "height", "focused"});
  if (!found) return std::nullopt;
  auto name = field<std::string>((*found)[0], read_string);
  const auto x = field<std::int32_t>((*found)[1], read_integer<std::int32_t>);
  const auto y = field<std::int32_t>((*found)[2], read_integer<std::int32_t>);
  const auto width = field<std::int32_t>((*found)[3], read_integer<std::int32_t>);
  const auto height = field<std::int32_t>((*found)[4], read_integer<std::int32_t>);
  const auto focused = field<bool>((*found)[5], read_boolean, false);
  if (!name || !x || !y || !width || !height || !focused) return std::nullopt;
  return Monitor{std::move(*name), *x, *y, *width, *height, *focused};
}

std::optional<ActiveWindow> active_window_from_json(const json& value) {
  auto window = read_active_window(value);
  if (!window || window->fullscreen || window->class_name.empty()) return std::nullopt;
  return window;
}

std::optional<Monitor> focused_monitor_from_json(const json& value) {
  if (!value.is_array()) return std::nullopt;
  std::optional<Monitor> chosen;
  for (const auto& element : value) {
    auto monitor = read_monitor(element);
    if (!monitor) return std::nullopt;
    if (!chosen || (monitor->focused && !chosen->focused)) chosen = std::move(monitor);
  }
  return chosen;
}

}  // namespace teskpick
