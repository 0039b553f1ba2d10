#include "row_reuse.hpp"

#include <string_view>
#include <unordered_map>

namespace teskpick {
namespace {

bool same_content(const ClipEntry& a, const ClipEntry& b) {
  return a.mime_type == b.mime_type && a.content == b.content && a.image_path == b.image_path &&
         a.content_hash == b.content_hash;
}

}  // namespace

std::vector<std::optional<std::size_t>> reusable_rows(const std::vector<const ClipEntry*>& shown,
                                                      const std::vector<ClipEntry>& fresh) {
  // By content hash, which the history holds once: a content copied again has a new id.
  std::unordered_map<std::string_view, std::size_t> by_hash;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] != nullptr) by_hash.try_emplace(shown[i]->content_hash, i);
  }
  std::vector<std::optional<std::size_t>> reuse;
  reuse.reserve(fresh.size());
  for (const ClipEntry& entry : fresh) {
    const auto found = by_hash.find(entry.content_hash);
    if (found != by_hash.end() && same_content(*shown[found->second], entry)) {
      reuse.emplace_back(found->second);
      by_hash.erase(found);
    } else {
      reuse.emplace_back(std::nullopt);
    }
  }
  return reuse;
}

}  // namespace teskpick
