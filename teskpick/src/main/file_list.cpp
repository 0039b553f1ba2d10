#include "file_list.hpp"

#include <algorithm>
#include <vector>

#include "utf8.hpp"

namespace teskpick {
namespace {

constexpr std::string_view kEllipsis = "\u2026";
constexpr std::string_view kSeparator = ", ";
constexpr std::size_t kMoreCharacters = 3;  // ", …"

// The list's text comes from the store, which only hands out valid UTF-8, and every name
// is valid UTF-8 too: a character ends where the next lead byte begins.
bool is_lead_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }

std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(std::ranges::count_if(text, is_lead_byte));
}

// Byte length of the first `count` characters.
std::size_t prefix_bytes(std::string_view text, std::size_t count) {
  std::size_t bytes = 0;
  for (std::size_t seen = 0; bytes < text.size(); ++bytes) {
    if (is_lead_byte(text[bytes]) && seen++ == count) break;
  }
  return bytes;
}

std::string_view trim_line(std::string_view line) {
  constexpr std::string_view kSpace = " \t\r";
  const auto first = line.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(kSpace) - first + 1);
}

// Schemes are case-insensitive: "FILE:" is as much a file URI as "file:".
bool has_file_scheme(std::string_view uri) {
  constexpr std::string_view kScheme = "file:";
  return uri.size() >= kScheme.size() &&
         std::ranges::equal(uri.substr(0, kScheme.size()), kScheme, [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

// The path of a file: URI ("file:///p", "file://host/p" or "file:/p"), without a query or
// fragment; none for any other URI, or a path that is not absolute.
std::optional<std::string_view> file_uri_path(std::string_view uri) {
  if (!has_file_scheme(uri)) return std::nullopt;
  std::string_view rest = uri.substr(5);
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.starts_with("//")) {
    const auto path = rest.find('/', 2);
    if (path == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(path);
  }
  if (!rest.starts_with('/')) return std::nullopt;
  return rest;
}

// The path's last segment; a folder's is followed by a slash, which is ignored. The root
// has no segment and is named by its slash.
std::string_view last_segment(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  if (path == "/") return path;
  return path.substr(path.rfind('/') + 1);
}

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// A '%' not followed by two hex digits is taken as itself, as browsers take it.
std::string percent_decoded(std::string_view text) {
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      decoded += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// A name is shown on one line, and a NUL would end it early in the label.
std::string file_name(std::string_view segment) {
  std::string name = percent_decoded(segment);
  if (!tesk::is_valid_utf8(name) || name.find('\0') != std::string::npos) name = segment;
  std::ranges::replace_if(
      name, [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return name;
}

// None as soon as a URI is not a file's.
std::optional<std::vector<std::string>> file_names(std::string_view uri_list) {
  std::vector<std::string> names;
  while (!uri_list.empty()) {
    const auto feed = uri_list.find('\n');
    const std::string_view line = trim_line(uri_list.substr(0, feed));
    uri_list.remove_prefix(feed == std::string_view::npos ? uri_list.size() : feed + 1);
    if (line.empty() || line.starts_with('#')) continue;
    const auto path = file_uri_path(line);
    if (!path) return std::nullopt;
    names.push_back(file_name(last_segment(*path)));
  }
  return names;
}

std::string joined_names(const std::vector<std::string>& names, std::size_t max_characters) {
  std::string text = std::to_string(names.size()) + (names.size() == 1 ? " file: " : " files: ");
  std::size_t used = characters(text);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string_view separator = i == 0 ? "" : kSeparator;
    const std::size_t length = separator.size() + characters(names[i]);
    // Room is kept for the ", …" that would follow when a later name does not fit.
    const std::size_t reserve = i + 1 < names.size() ? kMoreCharacters : 0;
    if (used + length + reserve <= max_characters) {
      text += separator;
      text += names[i];
      used += length;
      continue;
    }
    if (i == 0) {
      const std::size_t room = max_characters > used + 1 ? max_characters - used - 1 : 0;
      text += std::string_view(names[0]).substr(0, prefix_bytes(names[0], room));
      text += kEllipsis;
    } else {
      text += kSeparator;
      text += kEllipsis;
    }
    break;
  }
  return text;
}

}  // namespace

std::optional<std::string> file_list_text(std::string_view uri_list, std::size_t max_characters) {
  const auto names = file_names(uri_list);
  if (!names || names->empty()) return std::nullopt;
  return joined_names(*names, max_characters);
}

std::optional<std::string> listed_files(const ClipEntry& entry, std::size_t max_characters) {
  if (entry.mime_type != kUriListType || !entry.content) return std::nullopt;
  return file_list_text(*entry.content, max_characters);
}

}  // namespace teskpick
