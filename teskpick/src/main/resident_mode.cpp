#include "resident_mode.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>

#include "display_message.hpp"
#include "gobject_ptr.hpp"
#include "resident_picker.hpp"
#include "resident_socket.hpp"

namespace teskpick {
namespace {

// A peer that has not sent a whole request yet gets this long for the rest.
constexpr guint kRequestTimeoutMs = 1000;

struct Resident;

// A connection whose request has not come whole yet.
struct PendingPeer {
  Resident* resident = nullptr;
  PeerConnection connection;
  guint watch = 0;
  guint timeout = 0;
};

struct Resident {
  Resident(ListeningSocket listening, std::string own_display)
      : socket(std::move(listening)), display(std::move(own_display)) {}

  ListeningSocket socket;
  std::string display;  // the one it opened, the only one it serves
  std::unique_ptr<ResidentPicker> picker;
  std::list<std::unique_ptr<PendingPeer>> pending;
  // What is ignored is said once, not once per attempt: anyone may connect as often as
  // they like.
  bool said_foreign = false;
  bool said_malformed = false;
  bool said_other_display = false;
};

void say_once(bool& said, const std::string& line) {
  if (said) return;
  said = true;
  std::fprintf(stderr, "teskpick: %s\n", line.c_str());
}

void serve(Resident& resident, PeerConnection& connection, const WakeRequest& request) {
  switch (answer_request(connection, request, resident.display)) {
    case Answer::Taken:
      resident.picker->handle(request);
      break;
    case Answer::OtherDisplay:
      say_once(resident.said_other_display, "turned away a request for the display " +
                                                request.display + ": this resident picker serves " +
                                                resident.display);
      break;
    case Answer::SenderGone:
      break;
  }
}

void settle(Resident& resident, PeerConnection& connection, PeerVerdict verdict,
            const WakeRequest& request) {
  switch (verdict) {
    case PeerVerdict::Request:
      serve(resident, connection, request);
      break;
    case PeerVerdict::Foreign:
      say_once(resident.said_foreign, "ignored a connection from another user's process");
      break;
    case PeerVerdict::Malformed:
      say_once(resident.said_malformed,
               "ignored a request that is not \"toggle\", \"show\" or \"hide\" for a display");
      break;
    case PeerVerdict::Pending:
    case PeerVerdict::Gone:
      break;
  }
}

void forget(PendingPeer* peer) {
  auto& pending = peer->resident->pending;
  pending.remove_if([peer](const auto& held) { return held.get() == peer; });
}

gboolean on_peer_readable(gint, GIOCondition, gpointer data) {
  auto* peer = static_cast<PendingPeer*>(data);
  WakeRequest request;
  const PeerVerdict verdict = read_request(peer->connection, request);
  if (verdict == PeerVerdict::Pending) return G_SOURCE_CONTINUE;
  g_source_remove(peer->timeout);
  settle(*peer->resident, peer->connection, verdict, request);
  forget(peer);
  return G_SOURCE_REMOVE;
}

gboolean on_peer_timeout(gpointer data) {
  auto* peer = static_cast<PendingPeer*>(data);
  g_source_remove(peer->watch);
  forget(peer);
  return G_SOURCE_REMOVE;
}

void take(Resident& resident, PeerConnection connection) {
  WakeRequest request;
  const PeerVerdict verdict = read_request(connection, request);
  if (verdict != PeerVerdict::Pending) {
    settle(resident, connection, verdict, request);
    return;
  }
  auto& peer = resident.pending.emplace_back(std::make_unique<PendingPeer>());
  peer->resident = &resident;
  peer->connection = std::move(connection);
  peer->watch = g_unix_fd_add(peer->connection.socket.get(),
                              static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                              on_peer_readable, peer.get());
  peer->timeout = g_timeout_add(kRequestTimeoutMs, on_peer_timeout, peer.get());
}

gboolean on_connection(gint fd, GIOCondition, gpointer data) {
  auto& resident = *static_cast<Resident*>(data);
  while (auto connection = accept_peer(fd)) take(resident, std::move(*connection));
  return G_SOURCE_CONTINUE;
}

gboolean on_end_signal(gpointer application) {
  g_application_quit(G_APPLICATION(application));
  return G_SOURCE_CONTINUE;
}

std::expected<ListeningSocket, std::string> listening_socket() {
  auto activated = activated_socket(std::getenv("LISTEN_PID"), std::getenv("LISTEN_FDS"));
  if (!activated) return std::unexpected(activated.error());
  if (*activated) return std::move(**activated);
  return bind_display_socket(std::getenv("XDG_RUNTIME_DIR"), std::getenv("WAYLAND_DISPLAY"));
}

// The name of the display the toolkit opened, as a request names it.
std::string opened_display() {
  return display_name(gdk_display_get_name(gdk_display_get_default())).value_or("");
}

}  // namespace

int run_resident(const char* application_id, PasteOptions paste) {
  auto socket = listening_socket();
  if (!socket) {
    std::fprintf(stderr, "teskpick: %s\n", socket.error().c_str());
    return 1;
  }
  // Meant for this process alone: wl-copy and the other children must not take them.
  for (const char* name : {"LISTEN_PID", "LISTEN_FDS", "LISTEN_FDNAMES"}) ::unsetenv(name);

  // The display first: a key press may be what started this resident (socket
  // activation), and its front program waits. Nothing is answered before the resident
  // can show; without a display the waiting key presses are let go unanswered, and each
  // starts the picker itself at once.
  if (!gtk_init_check()) {
    close_waiting_peers(socket->fd());
    std::fputs(display_unavailable_message(std::getenv("WAYLAND_DISPLAY")).c_str(), stderr);
    return 1;
  }
  Resident resident(std::move(*socket), opened_display());
  // Not the session's one instance: a picker started the usual way must still start.
  auto application = tesk::GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(application_id, G_APPLICATION_NON_UNIQUE));
  tesk::connect_signal<void(GtkApplication*)>(
      application.get(), "activate", [&resident, &paste](GtkApplication* app) {
        if (resident.picker) return;
        resident.picker = std::make_unique<ResidentPicker>(app, std::move(paste));
        // Connections that came meanwhile (the key press that started it, too) wait in
        // the socket's queue and are served from here on.
        g_unix_fd_add(resident.socket.fd(), G_IO_IN, on_connection, &resident);
        // Hidden, the window keeps nothing running; the application stays all the same.
        g_application_hold(G_APPLICATION(app));
      });
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
    g_unix_signal_add(number, on_end_signal, application.get());
  }
  g_application_run(G_APPLICATION(application.get()), 0, nullptr);
  return 0;
}

}  // namespace teskpick
