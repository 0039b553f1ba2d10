#include "os_error.hpp"

#include <system_error>

namespace teskpick {

std::string os_error_text(OsError error) {
  return std::system_category().message(error.code) + " (os error " + std::to_string(error.code) +
         ")";
}

}  // namespace teskpick
