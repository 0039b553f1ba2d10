#include "thumbnail_loader.hpp"

#include <memory>
#include <optional>

#include "base_dirs.hpp"
#include "thumbnail_cache.hpp"
#include "thumbnail_texture.hpp"

namespace teskpick {
namespace {

struct Job {
  GWeakRef picture;
  std::string image_path;
  std::optional<std::string> cache_home;  // read on the main thread, where the environment is
  tesk::GObjectPtr<GdkTexture> texture;

  Job(GtkPicture* target, std::string path)
      : image_path(std::move(path)), cache_home(tesk::cache_home()) {
    g_weak_ref_init(&picture, target);
  }
  ~Job() { g_weak_ref_clear(&picture); }
};

gboolean show_thumbnail(gpointer data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  auto picture =
      tesk::GObjectPtr<GtkPicture>::adopt(static_cast<GtkPicture*>(g_weak_ref_get(&job->picture)));
  if (picture && job->texture) {
    gtk_picture_set_paintable(picture.get(), GDK_PAINTABLE(job->texture.get()));
  }
  return G_SOURCE_REMOVE;
}

void work(gpointer data, gpointer /*pool data*/) {
  auto* job = static_cast<Job*>(data);
  job->texture = shown_thumbnail(thumbnail_for(job->image_path, job->cache_home).get());
  g_idle_add(show_thumbnail, job);
}

// One worker: thumbnails come in list order, and at most one full image is decoded at
// a time, which keeps memory flat when many screenshots lack a cached thumbnail.
GThreadPool* pool() {
  static GThreadPool* shared = g_thread_pool_new(work, nullptr, 1, FALSE, nullptr);
  return shared;
}

}  // namespace

void load_thumbnail_async(GtkPicture* picture, const std::string& image_path) {
  g_thread_pool_push(pool(), new Job(picture, image_path), nullptr);
}

}  // namespace teskpick
