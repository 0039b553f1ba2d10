#include "sway_tree.hpp"

#include <cstring>
#include <vector>

namespace teskpick {
namespace {

constexpr std::string_view kMagic = "i3-ipc";

const nlohmann::json* member(const nlohmann::json& node, const char* name) {
  const auto found = node.find(name);
  return found == node.end() ? nullptr : &*found;
}

std::optional<std::string> string_member(const nlohmann::json& node, const char* name) {
  const nlohmann::json* value = member(node, name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// What the focused node says of its application; empty for a node that is no window.
std::string application_of(const nlohmann::json& node) {
  if (auto app_id = string_member(node, "app_id"); app_id && !app_id->empty()) return *app_id;
  if (const nlohmann::json* properties = member(node, "window_properties");
      properties != nullptr && properties->is_object()) {
    if (auto window_class = string_member(*properties, "class")) return *window_class;
  }
  return {};
}

}  // namespace

std::string sway_message(std::uint32_t type, std::string_view payload) {
  std::string message(kMagic);
  const auto length = static_cast<std::uint32_t>(payload.size());
  message.append(reinterpret_cast<const char*>(&length), sizeof length);
  message.append(reinterpret_cast<const char*>(&type), sizeof type);
  message.append(payload);
  return message;
}

std::optional<SwayHeader> read_sway_header(std::string_view bytes) {
  if (bytes.size() < kSwayHeaderBytes || !bytes.starts_with(kMagic)) return std::nullopt;
  SwayHeader header;
  std::memcpy(&header.length, bytes.data() + kMagic.size(), sizeof header.length);
  std::memcpy(&header.type, bytes.data() + kMagic.size() + 4, sizeof header.type);
  return header;
}

std::optional<std::string> focused_app_in_tree(const nlohmann::json& tree) {
  if (!tree.is_object()) return std::nullopt;
  // Walked with a stack of its own: a hostile tree nested deeply enough would otherwise
  // overflow the program's.
  std::vector<const nlohmann::json*> pending{&tree};
  while (!pending.empty()) {
    const nlohmann::json& node = *pending.back();
    pending.pop_back();
    if (!node.is_object()) return std::nullopt;
    if (const nlohmann::json* focused = member(node, "focused");
        focused != nullptr && focused->is_boolean() && focused->get<bool>()) {
      return application_of(node);
    }
    for (const char* children : {"floating_nodes", "nodes"}) {
      const nlohmann::json* list = member(node, children);
      if (list == nullptr) continue;
      if (!list->is_array()) return std::nullopt;
      for (const nlohmann::json& child : *list) pending.push_back(&child);
    }
  }
  return std::string();  // nothing has the focus
}

}  // namespace teskpick
