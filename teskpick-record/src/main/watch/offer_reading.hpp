// Reading one format of a copy from the program that offers it. The bytes come through a
// pipe whose write end that program is handed; it may never write, never close its end,
// die half-way or write without end, and none of that may hold the recorder longer than
// the read's deadline or cost more memory than its bound.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "deadline.hpp"

namespace teskpick {

enum class ReadEnd {
  Whole,     // the source closed its end: every byte came
  TooLarge,  // more than the bound came: only the bound and one byte are kept
  TimedOut,  // the deadline came before the source closed its end
  Failed,    // no pipe, a request that could not be sent, a failing read
};

struct OfferedBytes {
  ReadEnd end = ReadEnd::Failed;
  std::string bytes;  // what came before the read ended: only Whole gives the format whole
};

// Reads `read_end` (non-blocking) until the end of the stream or until `deadline`,
// whichever is first, keeping at most one byte more than `max_bytes`: the rest of a
// larger format is read and dropped.
OfferedBytes read_until_end(int read_end, std::size_t max_bytes, Deadline deadline);

// Makes a pipe, gives its write end to `ask` (which hands it on to the source and returns
// whether that request went out; the end stays ours to close), closes that end, so that
// the stream ends when the source closes its copy, and reads the other as read_until_end.
OfferedBytes read_offered(const std::function<bool(int write_end)>& ask, std::size_t max_bytes,
                          Deadline deadline);

// A copy as the recorder sees it: the names of the formats offered, and a read of any one
// of them. The display's offers are one kind (data_control.hpp); tests bring their own.
class OfferedCopy {
 public:
  virtual ~OfferedCopy() = default;
  // In offer order.
  virtual const std::vector<std::string>& mime_types() const = 0;
  virtual OfferedBytes read(const std::string& mime_type, std::size_t max_bytes,
                            Deadline deadline) = 0;
};

}  // namespace teskpick
