#include "image_folder.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <optional>
#include <system_error>
#include <variant>

#include "image_removal.hpp"

namespace teskpick {
namespace {

namespace fs = std::filesystem;

// Whether another connection held the history locked for longer than the store waited.
bool locked(const StoreError& error) {
  const auto* failure = std::get_if<SqliteFailure>(&error.cause);
  return failure != nullptr && failure->primary_code == SQLITE_BUSY;
}

// The folder with every link, "." and ".." resolved; none when it does not exist.
std::optional<fs::path> resolved_folder(const fs::path& folder) {
  std::error_code error;
  auto resolved = fs::canonical(folder, error);
  if (error) return std::nullopt;
  return resolved;
}

}  // namespace

std::string images_dir() {
  fs::path directory = fs::path(history_dir()) / "images";
  std::error_code error;
  auto absolute = fs::absolute(directory, error);
  return (error ? directory : absolute).string();
}

bool is_own_image(const std::string& path, const std::string& folder) {
  // A NUL would cut the path short wherever it is handed to the system.
  if (path.find('\0') != std::string::npos) return false;
  const fs::path file(path);
  if (!file.is_absolute()) return false;
  const fs::path name = file.filename();
  if (name.empty() || name == "." || name == "..") return false;
  const auto parent = resolved_folder(file.parent_path());
  const auto own = resolved_folder(folder);
  return parent && own && *parent == *own;
}

std::vector<std::string> remove_unnamed_images(HistoryStore& store,
                                               const std::vector<std::string>& paths) {
  const std::string folder = images_dir();
  std::vector<std::string> own;
  std::ranges::copy_if(paths, std::back_inserter(own),
                       [&](const std::string& path) { return is_own_image(path, folder); });
  if (own.empty()) return {};
  auto transaction = store.begin_write();
  if (!transaction) return locked(transaction.error()) ? own : std::vector<std::string>{};
  for (auto path = own.begin(); path != own.end(); ++path) {
    const auto named = store.names_image(*transaction, *path);
    if (!named) {
      return locked(named.error()) ? std::vector<std::string>(path, own.end())
                                   : std::vector<std::string>{};
    }
    if (*named) continue;
    // A file that is already gone, or cannot be removed, brings no entry back: nothing
    // names it now.
    (void)remove_image_file(*path);
  }
  // Nothing was written here but, at the first removal ever, the index that names_image
  // reads, kept when the commit succeeds. The files are gone either way, and no row
  // names them.
  (void)commit(*transaction);
  return {};
}

}  // namespace teskpick
