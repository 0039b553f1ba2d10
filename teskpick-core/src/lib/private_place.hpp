// The history's places kept to their owner: the data folder, history.db and its side
// files, the images folder. Whatever the umask, a folder made here is the owner's alone;
// one found open to others, or someone else's, or a link where no link belongs, is not
// used at all: another user could swap history.db for a link to a file of their own and
// read every copy that follows.
#pragma once

#include <sys/types.h>

#include <expected>
#include <string>

namespace teskpick {

enum class PlaceKind { Folder, File };

// Why a place is not used.
enum class PlaceFault {
  Link,          // a symbolic link where the thing itself belongs
  OtherOwner,    // it belongs to another user
  OpenToOthers,  // a folder that the group or other users may write in
  NotAFolder,
  NotAFile,  // not a regular file
};

// How a usable place is used: as it is, or once group and others have lost every right
// to it (a folder made by an earlier version under the usual umask, 0755).
enum class PlaceUse { AsItIs, Tightened };

// The verdict on what lstat (or, for a place that may be reached through a link of the
// user's own, stat) found at a place meant to be a `wanted` of `user`: `mode` is st_mode,
// type bits and all, `owner` st_uid. A file open to others is only tightened: it lies in
// a folder that is private by then, where nobody else can reach it any more.
std::expected<PlaceUse, PlaceFault> judge_place(uid_t user, mode_t mode, uid_t owner,
                                                PlaceKind wanted);

// A place refused, and why.
struct UnsafePlace {
  std::string path;
  PlaceFault fault = PlaceFault::Link;

  bool operator==(const UnsafePlace&) const = default;
};

// The one line that names the place and the way out, without the program's prefix:
// "refusing to use /home/me/.local/share/teskpick: it is writable by other users; make it
// private with: chmod 700 /home/me/.local/share/teskpick".
std::string refusal_line(const UnsafePlace& place);

// Whether a missing folder is made, or left missing.
enum class IfMissing { Make, Leave };
// Whether the folder's own path may be a link: the data folder may be one the user put
// there, as long as what it leads to is theirs and private; the images folder never is.
enum class AtLink { Follow, Refuse };

// The folder at `path`, made private: made when missing (with IfMissing::Make) with mode
// 0700 whatever the umask, and its missing parents the same way; found, it loses its
// group and other rights as judge_place says, its owner's own stay as they are. The
// place refused otherwise, and then nothing is changed. A folder that cannot be looked
// at or made for another reason (no right to its parent) is no refusal: whoever uses it
// next fails with the system's own words.
std::expected<void, UnsafePlace> secure_folder(const std::string& path, IfMissing missing,
                                               AtLink link);

// The file at `path`, if there is one, inside a folder secured already: judged as a
// PlaceKind::File, never through a link, and tightened as judge_place says. No file there
// is no refusal.
std::expected<void, UnsafePlace> secure_file(const std::string& path);

}  // namespace teskpick
