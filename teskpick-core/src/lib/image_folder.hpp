// The recorder's folder of image files, and the rule for removing them that both
// programs follow: image files of the recorder's own alone are ever removed. A row may
// name any path (another program wrote it, or someone edited the history), and neither
// trimming, clearing nor the picker's Delete may turn such a row into the removal of a
// file elsewhere, the user's own pictures.
#pragma once

#include <string>
#include <vector>

#include "history_store.hpp"

namespace teskpick {

// "images" in the history directory, made absolute, since the picker uses a row's
// image_path exactly as stored.
std::string images_dir();

// Whether `path` names an entry directly inside `folder`, with both resolved (symbolic
// links, "." and ".."), so that neither "images/../x", a link to a folder elsewhere nor a
// relative path can lead out of it. The recorder stores absolute paths only: a relative
// one is never its own.
bool is_own_image(const std::string& path, const std::string& folder);

// Once the rows naming `paths` are gone for good (their removal has committed): each
// path that is one of the recorder's own images (is_own_image of images_dir) goes, with
// its thumbnails (remove_image_file), if no row names it under the write lock taken
// anew. Never before that commit, since a failed one brings the rows back and they need
// their files; never without the lock, which keeps a recorder from writing the same file
// and a new row for it in between. Every other file stays, thumbnails and all. A file
// whose fate the history cannot tell then (the lock is not to be had, the lookup fails)
// stays too, named by no row: harmless, where a row without its file is not.
// Returns those of them that another connection's lock alone kept from being settled:
// a caller whose store waits only briefly on a locked history settles them again later.
// None when the history failed for another reason, which trying again would not mend.
std::vector<std::string> remove_unnamed_images(HistoryStore& store,
                                               const std::vector<std::string>& paths);

}  // namespace teskpick
