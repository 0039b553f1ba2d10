/*
 * Indexes the held entries by the id that names each one now, then looks every listed entry up in
 * that map.
 */
#include "row_reuse.hpp"

#include <unordered_map>

namespace teskpick {

std::vector<std::optional<std::size_t>> reuse_candidates(
    const std::vector<const ClipEntry*>& held,
    const std::vector<std::optional<std::int64_t>>& named_ids,
    const std::vector<EntrySummary>& listed) {
  std::unordered_map<std::int64_t, std::size_t> by_id;
  for (std::size_t i = 0; i < held.size() && i < named_ids.size(); ++i) {
    // When two held entries have the same id, try_emplace keeps the first.
    if (held[i] != nullptr && named_ids[i]) by_id.try_emplace(*named_ids[i], i);
  }
  std::vector<std::optional<std::size_t>> candidates;
  candidates.reserve(listed.size());
  for (const EntrySummary& summary : listed) {
    const auto found = by_id.find(summary.id);
    if (found != by_id.end() && held[found->second]->mime_type == summary.mime_type) {
      candidates.emplace_back(found->second);
      // Taken out once matched, so a repeated id in the listing gets none.
      by_id.erase(found);
    } else {
      candidates.emplace_back(std::nullopt);
    }
  }
  return candidates;
}

}  // namespace teskpick
