#include "bounded_text.hpp"

namespace teskpick {

bool append_within(std::string& kept, std::string_view more, std::size_t limit) {
  if (kept.size() > limit || more.size() > limit - kept.size()) return false;
  kept += more;
  return true;
}

void append_keeping_end(std::string& kept, std::string_view more, std::size_t limit) {
  if (more.size() >= limit) {
    kept.assign(more.substr(more.size() - limit));
    return;
  }
  kept += more;
  if (kept.size() > limit) kept.erase(0, kept.size() - limit);
}

}  // namespace teskpick
