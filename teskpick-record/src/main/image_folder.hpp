// The recorder's folder of image files, and the rule for removing them: the recorder
// removes image files of its own alone. A row may name any path (another program wrote
// it, or someone edited the history), and trimming or clearing the history must never
// turn such a row into the removal of a file elsewhere.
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

// Inside `transaction`, after rows naming `paths` were removed: each path that is one of
// the recorder's own images (is_own_image of images_dir) and that no row names any more
// goes, with its thumbnails (remove_image_file). Every other file stays, thumbnails and
// all. Done before the commit, while the write lock keeps every other recorder from
// writing the same file and its row in between; a file whose fate the history cannot
// tell (the lookup fails) stays.
void remove_unnamed_images(HistoryStore& store, const WriteTransaction& transaction,
                           const std::vector<std::string>& paths);

}  // namespace teskpick
