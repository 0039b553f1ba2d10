// Feeding a child its standard input while reading its standard output and error, in one
// loop that waits on all three: neither side ever waits on the other, however much each
// writes, and a deadline and a limit on the output bound the whole.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "deadline.hpp"
#include "unique_fd.hpp"

namespace teskpick {

// This process's ends of the pipes to the child's standard input, output and error.
struct ChildPipes {
  UniqueFd in;
  UniqueFd out;
  UniqueFd err;
};

struct ExchangeLimits {
  std::size_t output = 0;     // standard output beyond it ends the exchange
  std::size_t error_end = 0;  // of standard error only the last bytes are kept
};

struct Exchanged {
  enum class End {
    OutputsClosed,  // the child closed its standard output and error, at its end as a rule
    TimedOut,
    TooMuchOutput,
  };
  End end = End::OutputsClosed;
  std::string out;  // OutputsClosed: all of standard output
  std::string err;  // the last ExchangeLimits::error_end bytes of standard error
};

// Writes `input` to the child, closing its standard input once all is written or the
// child stops reading, and reads its standard output and error until it closes both, the
// deadline passes or the output goes beyond its limit. The pipes are made non-blocking
// and closed on return. Errors are errno values.
std::expected<Exchanged, int> exchange_with_child(ChildPipes pipes, std::string_view input,
                                                  Deadline deadline, const ExchangeLimits& limits);

}  // namespace teskpick
