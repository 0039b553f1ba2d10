// A moment by which a wait must end, and what poll(2) is given to wait until then.
#pragma once

#include <chrono>
#include <climits>

namespace teskpick {

using Deadline = std::chrono::steady_clock::time_point;

// The milliseconds left until `deadline`, rounded up so that a wait never ends before
// it; zero once it has passed.
inline int poll_timeout(Deadline deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
}

}  // namespace teskpick
