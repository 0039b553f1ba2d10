#pragma once

#include <string>

namespace teskpick {

// Why a capture could not be recorded, as the line the recorder prints after its
// "teskpick-record: " prefix.
struct RecordFailure {
  std::string message;
  // Another program held the history locked for as long as a statement waits: the same
  // write may well succeed a moment later.
  bool history_busy = false;
};

}  // namespace teskpick
