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
// a time, which keeps memory flat when many screenshots lack a cached thumbnail. The
// pool starts with no thread and queues what it is given until the window's first frame
// is drawn (load_thumbnails_after_first_frame): decoding beside the first frame would
// take a core from it on a busy machine.
GThreadPool* pool() {
  static GThreadPool* shared = g_thread_pool_new(work, nullptr, 0, FALSE, nullptr);
  return shared;
}

void start_worker() { g_thread_pool_set_max_threads(pool(), 1, nullptr); }

}  // namespace

void load_thumbnail_async(GtkPicture* picture, const std::string& image_path) {
  g_thread_pool_push(pool(), new Job(picture, image_path), nullptr);
}

void load_thumbnails_now() { start_worker(); }

void load_thumbnails_after_first_frame(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  GdkFrameClock* clock = surface ? gdk_surface_get_frame_clock(surface) : nullptr;
  if (clock == nullptr) {
    start_worker();
    return;
  }
  // The paint of the first frame cycle that finds the surface mapped is the first frame.
  auto handler = std::make_shared<gulong>(0);
  *handler = tesk::connect_signal<void(GdkFrameClock*)>(
      clock, "after-paint",
      [handler, surface = tesk::GObjectPtr<GdkSurface>::ref(surface)](GdkFrameClock* source) {
        if (!gdk_surface_get_mapped(surface.get())) return;
        g_signal_handler_disconnect(source, *handler);
        start_worker();
      });
}

}  // namespace teskpick
