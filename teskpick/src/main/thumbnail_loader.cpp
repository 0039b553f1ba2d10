#include "thumbnail_loader.hpp"

#include <atomic>
#include <memory>
#include <optional>

#include "base_dirs.hpp"
#include "thumbnail_cache.hpp"
#include "thumbnail_texture.hpp"

namespace teskpick {
namespace {

// What a picture was asked to show and at which scale it shows it; main thread only.
constexpr const char* kPictureKey = "teskpick-thumbnail";
struct PictureThumbnail {
  std::string image_path;
  bool queued = false;
  double shown_scale = 0;  // none yet
};

// The scale of the window's surface, which thumbnails are made for: written on the main
// thread, read by the worker as it starts each thumbnail.
std::atomic<double> made_scale{1};

struct Job {
  GWeakRef picture;
  std::string image_path;
  std::optional<std::string> cache_home;  // read on the main thread, where the environment is
  double scale = 1;
  tesk::GObjectPtr<GdkPaintable> shown;

  Job(GtkPicture* target, std::string path)
      : image_path(std::move(path)), cache_home(tesk::cache_home()) {
    g_weak_ref_init(&picture, target);
  }
  ~Job() { g_weak_ref_clear(&picture); }
};

void queue(GtkPicture* picture, PictureThumbnail& thumbnail);

gboolean show_thumbnail(gpointer data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  auto picture =
      tesk::GObjectPtr<GtkPicture>::adopt(static_cast<GtkPicture*>(g_weak_ref_get(&job->picture)));
  if (!picture) return G_SOURCE_REMOVE;
  if (job->shown) gtk_picture_set_paintable(picture.get(), job->shown.get());
  auto* thumbnail =
      static_cast<PictureThumbnail*>(g_object_get_data(G_OBJECT(picture.get()), kPictureKey));
  if (thumbnail == nullptr) return G_SOURCE_REMOVE;
  thumbnail->queued = false;
  thumbnail->shown_scale = job->scale;
  // The scale changed while it was being made: shown meanwhile, made again.
  if (job->scale != made_scale.load()) queue(picture.get(), *thumbnail);
  return G_SOURCE_REMOVE;
}

void work(gpointer data, gpointer /*pool data*/) {
  auto* job = static_cast<Job*>(data);
  job->scale = made_scale.load();
  job->shown = shown_thumbnail(thumbnail_for(job->image_path, job->cache_home, job->scale).get(),
                               job->scale);
  g_idle_add(show_thumbnail, job);
}

// One worker: thumbnails come in list order, and at most one image is decoded at a time,
// which keeps memory flat when many screenshots lack a cached thumbnail. The pool starts
// with no thread and queues what it is given until the window's first frame is drawn
// (load_thumbnails_after_first_frame): decoding beside the first frame would take a core
// from it on a busy machine.
GThreadPool* pool() {
  static GThreadPool* shared = g_thread_pool_new(work, nullptr, 0, FALSE, nullptr);
  return shared;
}

void queue(GtkPicture* picture, PictureThumbnail& thumbnail) {
  thumbnail.queued = true;
  g_thread_pool_push(pool(), new Job(picture, thumbnail.image_path), nullptr);
}

// Queues again every picture below `widget` that shows a thumbnail made for another
// scale; those still queued get the new scale when their turn comes.
void requeue_other_scales(GtkWidget* widget, double scale) {
  auto* thumbnail =
      static_cast<PictureThumbnail*>(g_object_get_data(G_OBJECT(widget), kPictureKey));
  if (thumbnail != nullptr && !thumbnail->queued && thumbnail->shown_scale != scale) {
    queue(GTK_PICTURE(widget), *thumbnail);
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
       child = gtk_widget_get_next_sibling(child)) {
    requeue_other_scales(child, scale);
  }
}

// Thumbnails follow the scale of the surface: the output's, fractional ones included,
// known once the compositor has placed the surface on an output, and changing when the
// output's scale changes or the window moves to another output (a resident picker may be
// shown on another output than the one it was last on).
void follow_scale(GtkWindow* window, GdkSurface* surface) {
  made_scale = gdk_surface_get_scale(surface);
  tesk::connect_signal<void(GdkSurface*, GParamSpec*)>(
      surface, "notify::scale", [window](GdkSurface* source, GParamSpec*) {
        const double scale = gdk_surface_get_scale(source);
        if (scale == made_scale.load()) return;
        made_scale = scale;
        requeue_other_scales(GTK_WIDGET(window), scale);
      });
}

void start_worker(GtkWindow* window, GdkSurface* surface) {
  if (surface != nullptr) follow_scale(window, surface);
  g_thread_pool_set_max_threads(pool(), 1, nullptr);
}

}  // namespace

void load_thumbnail_async(GtkPicture* picture, const std::string& image_path) {
  auto* thumbnail = new PictureThumbnail{image_path};
  g_object_set_data_full(G_OBJECT(picture), kPictureKey, thumbnail,
                         [](gpointer data) { delete static_cast<PictureThumbnail*>(data); });
  queue(picture, *thumbnail);
}

void load_thumbnails_now(GtkWindow* window) {
  start_worker(window, gtk_native_get_surface(GTK_NATIVE(window)));
}

void load_thumbnails_after_first_frame(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  GdkFrameClock* clock = surface ? gdk_surface_get_frame_clock(surface) : nullptr;
  if (clock == nullptr) {
    start_worker(window, surface);
    return;
  }
  // The paint of the first frame cycle that finds the surface mapped is the first frame.
  auto handler = std::make_shared<gulong>(0);
  *handler = tesk::connect_signal<void(GdkFrameClock*)>(
      clock, "after-paint",
      [handler, window,
       surface = tesk::GObjectPtr<GdkSurface>::ref(surface)](GdkFrameClock* source) {
        if (!gdk_surface_get_mapped(surface.get())) return;
        g_signal_handler_disconnect(source, *handler);
        start_worker(window, surface.get());
      });
}

}  // namespace teskpick
