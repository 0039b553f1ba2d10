#include "hyprland_paste.hpp"

#include <algorithm>
#include <cctype>
#include <string>

#include "hyprland_ipc.hpp"
#include "hyprland_reply.hpp"

namespace teskpick {
namespace {

// Enough of an answer to recognise it by, in a line of its own.
constexpr std::size_t kShownReplyBytes = 120;

bool is_window_address(std::string_view text) {
  if (!text.starts_with("0x") || text.size() == 2) return false;
  return std::ranges::all_of(text.substr(2),
                             [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string_view modifiers(PasteKeys keys) {
  return keys == PasteKeys::CtrlShiftV ? "CTRL SHIFT" : "CTRL";
}

// The answer as one printable line, cut short when long.
std::string printable(std::string_view reply) {
  while (!reply.empty() && std::isspace(static_cast<unsigned char>(reply.back()))) {
    reply.remove_suffix(1);
  }
  std::string line;
  for (const char c : reply.substr(0, kShownReplyBytes)) {
    const auto byte = static_cast<unsigned char>(c);
    line += byte < 0x20 || byte == 0x7f ? ' ' : c;
  }
  if (reply.size() > kShownReplyBytes) line += "...";
  return line;
}

}  // namespace

std::optional<HyprlandTarget> paste_target_from_json(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto address = value.find("address");
  if (address == value.end() || !address->is_string()) return std::nullopt;
  auto text = address->get<std::string>();
  if (!is_window_address(text)) return std::nullopt;
  std::string class_name;
  if (const auto found = value.find("class"); found != value.end() && found->is_string()) {
    class_name = found->get<std::string>();
  }
  return HyprlandTarget{std::move(text), std::move(class_name)};
}

HyprlandDialect dialect_from_status(const std::optional<std::string>& reply) {
  const auto value = reply.and_then(parse_reply);
  if (!value || !value->is_object()) return HyprlandDialect::Classic;
  const auto provider = value->find("configProvider");
  const bool lua = provider != value->end() && provider->is_string() && *provider == "lua";
  return lua ? HyprlandDialect::Lua : HyprlandDialect::Classic;
}

std::string send_shortcut_request(HyprlandDialect dialect, PasteKeys keys,
                                  std::string_view address) {
  const std::string mods(modifiers(keys));
  const std::string window = "address:" + std::string(address);
  if (dialect == HyprlandDialect::Lua) {
    return "dispatch hl.dsp.send_shortcut({mods=\"" + mods + "\", key=\"V\", window=\"" + window +
           "\"})";
  }
  return "dispatch sendshortcut " + mods + ",V," + window;
}

std::expected<void, HyprlandPasteError> dispatch_outcome(
    const std::expected<std::string, SocketFailure>& reply) {
  if (!reply) return std::unexpected(HyprlandPasteError{std::nullopt, reply.error()});
  if (*reply == "ok" || *reply == "ok\n") return {};
  return std::unexpected(HyprlandPasteError{*reply});
}

std::expected<void, HyprlandPasteError> hyprland_send_shortcut(std::string_view address,
                                                               PasteKeys keys) {
  const Deadline deadline = compositor_deadline();
  const auto status = hyprland_request("j/status", deadline);
  const auto dialect = dialect_from_status(status ? std::optional(*status) : std::nullopt);
  return dispatch_outcome(
      hyprland_request(send_shortcut_request(dialect, keys, address), deadline));
}

std::string describe(const HyprlandPasteError& error) {
  if (!error.reply) {
    switch (error.failure) {
      case SocketFailure::ForeignPeer:
        return "refused Hyprland's socket (HYPRLAND_INSTANCE_SIGNATURE): another user's program "
               "serves it";
      case SocketFailure::TimedOut:
        return "Hyprland did not answer the paste shortcut within " +
               std::to_string(kCompositorPatience.count()) + " seconds";
      case SocketFailure::TooLong:
        return "Hyprland's answer to the paste shortcut was longer than " +
               std::to_string(kMaxCompositorAnswer >> 20) + " MiB";
      case SocketFailure::Unreachable:
      case SocketFailure::Broken:
        break;
    }
    return "Hyprland did not answer the paste shortcut";
  }
  return "Hyprland did not send the paste shortcut: \"" + printable(*error.reply) + "\"";
}

}  // namespace teskpick
