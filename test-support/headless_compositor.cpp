/*
 * Sets up a private desktop session as child processes and drives it with command line tools. The
 * constructor writes a config, points this process's environment at a fresh runtime directory,
 * starts a session bus and then sway, and waits for their sockets. Only then can it publish
 * WAYLAND_DISPLAY and SWAYSOCK, which the tools behind the key, clipboard, scale and screenshot
 * methods inherit. When a socket is missing, the object stays not ready and those two variables
 * stay unset.
 */
#include "headless_compositor.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {
namespace {

constexpr const char* kSwayConfig =
    "output HEADLESS-1 resolution 1920x1080 position 0 0\n"
    "seat * hide_cursor 400\n"
    "xwayland disable\n"
    "default_border none\n";

// Gives the bare name, which clients resolve against XDG_RUNTIME_DIR. An unreadable directory
// gives an empty name, as does one without a socket, so the constructor can ask again while sway
// starts.
std::string find_wayland_socket(const std::string& dir) {
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(dir, error)) {
    const std::string name = item.path().filename().string();
    // A display socket has a lock file beside it, "wayland-1.lock" for "wayland-1", which no
    // client can connect to.
    if (name.starts_with("wayland-") && !name.ends_with(".lock")) return name;
  }
  return {};
}

// Unlike the display's name this is a full path, as SWAYSOCK needs.
std::string find_sway_socket(const std::string& dir) {
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(dir, error)) {
    if (item.path().filename().string().starts_with("sway-ipc.")) return item.path().string();
  }
  return {};
}

}  // namespace

HeadlessCompositor::HeadlessCompositor() : runtime_dir_(root_ / "runtime") {
  std::filesystem::create_directory(runtime_dir_);
  ::chmod(runtime_dir_.c_str(), 0700);
  // The temporary stream closes at the end of the statement, so the whole config is on disk before
  // sway reads it.
  std::ofstream(root_ / "sway.conf") << kSwayConfig;

  // Set before any child starts, since children inherit the environment as it is at their start.
  env_.set("XDG_RUNTIME_DIR", runtime_dir_)
      .unset("WAYLAND_DISPLAY")
      .unset("DISPLAY")
      .unset("SWAYSOCK")
      .unset("HYPRLAND_INSTANCE_SIGNATURE")
      // GTK draws with cairo in software here.
      .set("GSK_RENDERER", "cairo")
      .set("GDK_BACKEND", "wayland")
      .set("GTK_A11Y", "none")
      .set("NO_AT_BRIDGE", "1")
      .set("GSETTINGS_BACKEND", "memory");

  // A session bus of its own, as on a desktop: without one GTK warns on every start.
  const std::string bus_path = runtime_dir_ + "/bus";
  bus_ = std::make_unique<Process>(std::vector<std::string>{
      "dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:path=" + bus_path});
  env_.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + bus_path);

  SpawnOptions options;
  // Outputs in memory, no input devices needed, and drawing in software, so neither a screen nor a
  // GPU is required.
  options.environment = {
      {"WLR_BACKENDS", "headless"}, {"WLR_LIBINPUT_NO_DEVICES", "1"}, {"WLR_RENDERER", "pixman"}};
  sway_ = std::make_unique<Process>(std::vector<std::string>{"sway", "-c", root_ / "sway.conf"},
                                    options);
  ready_ = wait_until([&] {
    return !find_wayland_socket(runtime_dir_).empty() && !find_sway_socket(runtime_dir_).empty() &&
           std::filesystem::exists(bus_path);
  });
  if (!ready_) return;
  env_.set("WAYLAND_DISPLAY", find_wayland_socket(runtime_dir_))
      .set("SWAYSOCK", find_sway_socket(runtime_dir_));
}

HeadlessCompositor::~HeadlessCompositor() {
  if (!sway_) return;
  sway_->signal(SIGTERM);
  // A sway that ignores SIGTERM for five seconds is killed.
  if (sway_->wait(std::chrono::seconds(5)).timed_out) sway_->signal(SIGKILL);
}

std::string HeadlessCompositor::log() const {
  std::ostringstream text;
  text << "sway did not come up in " << runtime_dir_;
  return text.str();
}

ProcessResult HeadlessCompositor::type(const std::string& text) const {
  // The "--" ends the options, so a text that begins with a dash is typed too.
  return run({"wtype", "-s", "150", "--", text});
}

ProcessResult HeadlessCompositor::press(const std::string& key) const {
  return run({"wtype", "-s", "150", "-k", key});
}

ProcessResult HeadlessCompositor::press_with(const std::string& modifier,
                                             const std::string& key) const {
  // The order matters: modifier down, key, modifier up.
  return run({"wtype", "-s", "150", "-M", modifier, "-k", key, "-m", modifier});
}

ProcessResult HeadlessCompositor::paste(const std::string& type) const {
  // Without --no-newline wl-paste may add a newline the clipboard does not hold.
  std::vector<std::string> argv{"wl-paste", "--no-newline"};
  if (!type.empty()) argv.insert(argv.end(), {"--type", type});
  return run(argv, {}, std::chrono::seconds(5));
}

ProcessResult HeadlessCompositor::set_output_scale(double scale) const {
  return run({"swaymsg", "output", "HEADLESS-1", "scale", std::to_string(scale)});
}

void HeadlessCompositor::crash() const {
  if (sway_) sway_->signal(SIGKILL);
}

ProcessResult HeadlessCompositor::screenshot(const std::string& path,
                                             const std::string& region) const {
  std::vector<std::string> argv{"grim"};
  if (!region.empty()) argv.insert(argv.end(), {"-g", region});
  argv.push_back(path);
  return run(argv);
}

}  // namespace testing_support
