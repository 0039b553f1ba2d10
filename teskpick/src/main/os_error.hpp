// An operating-system failure carried as its error number, printed the way the program
// reports such failures: the system's description, then " (os error N)".
#pragma once

#include <string>

namespace teskpick {

struct OsError {
  int code = 0;  // an errno value
};

// For example "No such file or directory (os error 2)".
std::string os_error_text(OsError error);

}  // namespace teskpick
