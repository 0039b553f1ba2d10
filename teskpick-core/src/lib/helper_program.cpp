/*
 * Resolves a helper's path from the folder of the running executable; the fallback paths are
 * returned without checking that they exist.
 */
#include "helper_program.hpp"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace teskpick {

std::string helper_program(std::string_view name, std::string_view from_bindir,
                           std::string_view installed) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::string(installed);
  const std::filesystem::path beside = self.parent_path() / name;
  if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  // Folds ".." by text alone: /opt/bin with ../libexec/x gives /opt/libexec/x.
  return (self.parent_path() / from_bindir).lexically_normal().string();
}

}  // namespace teskpick
