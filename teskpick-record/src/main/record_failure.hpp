#pragma once

#include <string>

namespace teskpick {

// Why a capture could not be recorded, as the line the recorder prints after its
// "teskpick-record: " prefix.
struct RecordFailure {
  std::string message;
};

}  // namespace teskpick
