#include "private_place.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "unique_fd.hpp"

namespace teskpick {
namespace {

constexpr mode_t kGroupAndOthers = 077;
constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;
constexpr mode_t kPrivateFolder = 0700;

// The path as one word of a shell command, quoted when it holds anything but the
// characters paths are mostly made of, so that the command in the line can be pasted.
std::string shell_word(std::string_view path) {
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789/._-+,:@%") == std::string_view::npos;
  if (plain) return std::string(path);
  std::string quoted = "'";
  for (const char c : path) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

int open_folder(const std::string& path, AtLink link) {
  const int no_follow = link == AtLink::Refuse ? O_NOFOLLOW : 0;
  return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | no_follow);
}

// Each missing folder above `path`, made private as the data folders of the desktop are
// meant to be; one made by someone else meanwhile is left as it is.
void make_parents(const std::string& path) {
  std::filesystem::path prefix;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  for (const auto& part : parent) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), kPrivateFolder) == 0) ::chmod(prefix.c_str(), kPrivateFolder);
  }
}

// The verdict on what lies at `path` by its status alone, for a folder that could not be
// opened: a refusal, or none when it may be used or nothing is there to judge.
std::expected<void, UnsafePlace> judge_unopened_folder(const std::string& path, AtLink link) {
  struct stat info {};
  const int looked =
      link == AtLink::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (looked != 0) return {};
  const auto verdict = judge_place(::geteuid(), info.st_mode, info.st_uid, PlaceKind::Folder);
  if (!verdict) return std::unexpected(UnsafePlace{path, verdict.error()});
  return {};
}

}  // namespace

std::expected<PlaceUse, PlaceFault> judge_place(uid_t user, mode_t mode, uid_t owner,
                                                PlaceKind wanted) {
  if (S_ISLNK(mode)) return std::unexpected(PlaceFault::Link);
  if (owner != user) return std::unexpected(PlaceFault::OtherOwner);
  if (wanted == PlaceKind::Folder) {
    if (!S_ISDIR(mode)) return std::unexpected(PlaceFault::NotAFolder);
    if ((mode & kWritableByOthers) != 0) return std::unexpected(PlaceFault::OpenToOthers);
  } else if (!S_ISREG(mode)) {
    return std::unexpected(PlaceFault::NotAFile);
  }
  return (mode & kGroupAndOthers) != 0 ? PlaceUse::Tightened : PlaceUse::AsItIs;
}

std::string refusal_line(const UnsafePlace& place) {
  const std::string start = "refusing to use " + place.path + ": ";
  const std::string word = shell_word(place.path);
  switch (place.fault) {
    case PlaceFault::OpenToOthers:
      return start + "it is writable by other users; make it private with: chmod 700 " + word;
    case PlaceFault::OtherOwner:
      return start + "it belongs to another user; move it away to have a private one made";
    case PlaceFault::Link:
      return start + "it is a symbolic link; remove the link (rm " + word +
             ") to have a private one made";
    case PlaceFault::NotAFolder:
      return start + "it is not a folder; move it away to have a private one made";
    case PlaceFault::NotAFile:
      return start + "it is not a regular file; move it away to have a private one made";
  }
  return start + "it is not private";
}

std::expected<void, UnsafePlace> secure_folder(const std::string& path, IfMissing missing,
                                               AtLink link) {
  bool made = false;
  UniqueFd folder(open_folder(path, link));
  if (!folder && errno == ENOENT && missing == IfMissing::Make) {
    make_parents(path);
    made = ::mkdir(path.c_str(), kPrivateFolder) == 0;
    folder = UniqueFd(open_folder(path, link));
  }
  if (!folder) return judge_unopened_folder(path, link);
  // Judged by what was opened, and changed through it: whatever takes the path's place
  // meanwhile is neither judged nor changed in its stead.
  struct stat info {};
  if (::fstat(folder.get(), &info) != 0) return judge_unopened_folder(path, link);
  const auto verdict = judge_place(::geteuid(), info.st_mode, info.st_uid, PlaceKind::Folder);
  if (!verdict) return std::unexpected(UnsafePlace{path, verdict.error()});
  // The umask may have taken the owner's rights too; a folder found keeps its owner's.
  const mode_t mode = info.st_mode & 07777;
  const mode_t wanted = made ? kPrivateFolder : mode & ~kGroupAndOthers;
  if (mode != wanted) (void)::fchmod(folder.get(), wanted);
  return {};
}

std::expected<void, UnsafePlace> secure_file(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  const auto verdict = judge_place(::geteuid(), info.st_mode, info.st_uid, PlaceKind::File);
  if (!verdict) return std::unexpected(UnsafePlace{path, verdict.error()});
  // By its path: in a private folder, only its owner could put something else there.
  if (*verdict == PlaceUse::Tightened) {
    (void)::chmod(path.c_str(), info.st_mode & 07777 & ~kGroupAndOthers);
  }
  return {};
}

}  // namespace teskpick
