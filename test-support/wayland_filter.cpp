/*
 * A Wayland proxy that hides or renames globals between clients and a compositor. One thread polls
 * every socket: receive() gathers an end's bytes and queues its descriptors for the other end,
 * split_messages() cuts the bytes into whole messages, and the two pass functions drop, rewrite or
 * forward each one into an Outgoing queue that flush() empties. Only registry announcements,
 * removals and binds are ever changed. The constructor fills Impl before the thread starts, and
 * the destructor wakes and joins the thread before anything it uses is freed.
 */
#include "wayland_filter.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {
namespace {

// Sole owner of a descriptor, closed with it; -1 stands for none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    // The swap leaves the old descriptor with `other`, whose destructor closes it.
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// libwayland sends at most 28 descriptors with one chunk; a little room above that.
constexpr std::size_t kMaxFdsPerChunk = 28;
constexpr std::size_t kMaxFdsReceived = 64;
// The display is object 1 on every Wayland connection. Opcodes count requests and events
// separately, so kBind and kGlobal can both be 0: the direction tells them apart.
constexpr std::uint32_t kDisplayId = 1;
constexpr std::uint16_t kGetRegistry = 1;
constexpr std::uint16_t kBind = 0;
constexpr std::uint16_t kGlobal = 0;
constexpr std::uint16_t kGlobalRemove = 1;
// A header is two words: the object's id, then the size in the upper 16 bits and the opcode in the
// lower.
constexpr std::size_t kHeaderSize = 8;

// Reads in the host's byte order, as Wayland writes. The caller makes sure that four bytes lie at
// `offset`; memcpy spares them from having to be aligned.
std::uint32_t word_at(const std::string& bytes, std::size_t offset) {
  std::uint32_t word = 0;
  std::memcpy(&word, bytes.data() + offset, sizeof word);
  return word;
}

// A string argument at `offset` of a message, and where the next argument starts (strings
// are padded to whole words).
struct StringArgument {
  std::string text;
  std::size_t next = 0;
};

// For "wl_x" the length is 5 with its NUL, padded to 8, so the next argument starts 12 bytes after
// `offset`. None for a null string (length 0) or one that runs past the message.
std::optional<StringArgument> string_at(const std::string& message, std::size_t offset) {
  if (offset + 4 > message.size()) return std::nullopt;
  const std::size_t length = word_at(message, offset);  // with its NUL
  const std::size_t padded = (length + 3) / 4 * 4;
  if (length == 0 || offset + 4 + padded > message.size()) return std::nullopt;
  return StringArgument{std::string(message.data() + offset + 4, length - 1), offset + 4 + padded};
}

// Builds messages word by word, the size going into the header at the end.
class MessageWriter {
 public:
  MessageWriter(std::uint32_t object, std::uint16_t opcode) : opcode_(opcode) {
    word(object);
    // Room for size and opcode, which done() fills in.
    word(0);
  }
  MessageWriter& word(std::uint32_t value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  MessageWriter& string(const std::string& text) {
    word(static_cast<std::uint32_t>(text.size() + 1));
    bytes_ += text;
    // Adds the NUL and the padding in one go, one to four bytes: "abc" gets one and fills 4 bytes,
    // "abcd" gets four and fills 8.
    bytes_.append(4 - text.size() % 4, '\0');
    return *this;
  }
  MessageWriter& rest(const std::string& message, std::size_t from) {
    bytes_.append(message, from);
    return *this;
  }
  // The size counts the header too: 20 bytes with opcode 0 give 0x00140000. The bytes are moved
  // out, so a writer is finished after this.
  std::string done() {
    const std::uint32_t size_and_opcode = static_cast<std::uint32_t>(bytes_.size()) << 16 | opcode_;
    std::memcpy(bytes_.data() + 4, &size_and_opcode, sizeof size_and_opcode);
    return std::move(bytes_);
  }

 private:
  std::uint16_t opcode_;
  std::string bytes_;
};

std::optional<sockaddr_un> address_of(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path must leave room for its NUL, so one exactly as long as the field is refused too.
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Bytes and descriptors on their way to one end, sent as that end accepts them.
struct Outgoing {
  std::string bytes;
  std::deque<Fd> fds;

  // False when the end has gone.
  bool flush(int to) {
    // Descriptors alone are not sent: on a stream socket they need at least one byte to travel
    // with, so they wait here for the next message.
    while (!bytes.empty()) {
      const std::size_t count = std::min(fds.size(), kMaxFdsPerChunk);
      iovec data{bytes.data(), bytes.size()};
      msghdr message{};
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsPerChunk)]{};
      if (count > 0) {
        message.msg_control = control;
        // The buffer's length includes the padding after the descriptors, while cmsg_len below
        // leaves it out.
        message.msg_controllen = CMSG_SPACE(sizeof(int) * count);
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int) * count);
        for (std::size_t i = 0; i < count; ++i) {
          const int fd = fds[i].get();
          std::memcpy(CMSG_DATA(header) + i * sizeof(int), &fd, sizeof fd);
        }
      }
      // MSG_NOSIGNAL turns writing to a closed end into an error; a SIGPIPE would end the whole
      // test process.
      const ssize_t sent = ::sendmsg(to, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
      // A full socket is no failure: the rest stays queued, and run() asks for POLLOUT as long as
      // bytes remain.
      if (sent < 0) return errno == EAGAIN || errno == EINTR;
      // The send may take only part of the bytes, but the descriptors go with its first byte. So
      // all `count` of them are dropped even then; sending them again would give the receiver
      // duplicates. The receiver has its own copies, so closing these is right.
      bytes.erase(0, static_cast<std::size_t>(sent));
      fds.erase(fds.begin(), fds.begin() + static_cast<std::ptrdiff_t>(count));
    }
    return true;
  }
};

// How a client's bind of a renamed global goes upstream.
struct RenamedBind {
  std::string shown;
  std::string upstream;
  // The version to bind with the compositor, whatever version the client asks for.
  std::uint32_t version = 1;
};

// One client and its own connection to the compositor.
struct Link {
  Fd client;
  Fd server;
  std::string from_client;  // the start of a message not yet whole
  std::string from_server;
  Outgoing to_client;
  Outgoing to_server;
  // The ids the client gave its registries; it may ask for several. Messages of other objects are
  // forwarded without a look at their arguments.
  std::set<std::uint32_t> registries;
  // Numeric names of globals kept from this client, so that their removal is kept from it as well.
  std::set<std::uint32_t> hidden_names;
  std::map<std::uint32_t, RenamedBind> renamed_names;
};

// Reads what `from` has sent: its bytes to `incoming`, its descriptors straight to the
// other end's queue (they only need to arrive no later than their message). False at
// the end of the stream or on an error.
bool receive(int from, std::string& incoming, Outgoing& other_end) {
  char buffer[4096];
  iovec data{buffer, sizeof buffer};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxFdsReceived)];
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  // Close-on-exec from the start, so a child started meanwhile by another thread does not inherit
  // a client's descriptors.
  const ssize_t got = ::recvmsg(from, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  // Nothing to read right now leaves the link open.
  if (got < 0) return errno == EAGAIN || errno == EINTR;
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // The header's length covers itself and the descriptors, so what is left after the header,
    // divided by the size of an int, is their number.
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof fd);
      other_end.fds.emplace_back(fd);
    }
  }
  if (got == 0) return false;
  incoming.append(buffer, static_cast<std::size_t>(got));
  return true;
}

// Hands every whole message of `incoming` to `keep`, which passes it on or not. False for
// a stream that is no Wayland one.
template <typename Keep>
bool split_messages(std::string& incoming, Keep keep) {
  // With 20 bytes waiting, a 12-byte message and the first 8 bytes of a 16-byte one, `keep` gets
  // the first and the 8 bytes stay for the next read.
  std::size_t offset = 0;
  while (incoming.size() - offset >= 8) {
    const std::uint32_t size_and_opcode = word_at(incoming, offset + 4);
    const std::size_t size = size_and_opcode >> 16;
    // A size below the header's own is invalid, and a size of 0 would keep this loop from ever
    // advancing.
    if (size < 8) return false;
    if (incoming.size() - offset < size) break;
    keep(incoming.substr(offset, size), word_at(incoming, offset),
         static_cast<std::uint16_t>(size_and_opcode & 0xffff));
    offset += size;
  }
  incoming.erase(0, offset);
  return true;
}

// wl_registry.bind(name, interface, version, id) of a renamed global, in its real name.
std::optional<std::string> bind_upstream(const Link& link, const std::string& message,
                                         std::uint32_t registry) {
  if (message.size() < kHeaderSize + 4) return std::nullopt;
  const auto renamed = link.renamed_names.find(word_at(message, kHeaderSize));
  if (renamed == link.renamed_names.end()) return std::nullopt;
  const auto interface = string_at(message, kHeaderSize + 4);
  // After the interface two words must follow, the version and the new object's id.
  if (!interface || interface->text != renamed->second.shown ||
      interface->next + 8 > message.size()) {
    return std::nullopt;
  }
  return MessageWriter(registry, kBind)
      .word(renamed->first)
      .string(renamed->second.upstream)
      .word(renamed->second.version)
      .rest(message, interface->next + 4)  // the new object's id
      .done();
}

}  // namespace

// Filled by the constructor, then used by the thread. Once that runs, `links` is its alone and the
// names, paths and rules no longer change, so no lock is needed.
struct WaylandFilter::Impl {
  std::string display;
  std::string socket_path;
  std::string upstream_path;
  std::set<std::string> hidden;
  std::vector<RenamedGlobal> renamed;
  Fd listener;
  // An eventfd the destructor writes to, to end a poll that has no time limit.
  Fd wake;
  std::list<Link> links;
  std::thread thread;

  void run();
  void accept_client();
  bool pass_client_messages(Link& link);
  bool pass_server_messages(Link& link);
  const RenamedGlobal* renaming(const std::string& upstream_interface) const;
};

// The result points into `renamed`, or is null for an interface that keeps its name. The first
// matching entry wins.
const RenamedGlobal* WaylandFilter::Impl::renaming(const std::string& upstream_interface) const {
  const auto found = std::ranges::find(renamed, upstream_interface, &RenamedGlobal::upstream);
  return found == renamed.end() ? nullptr : &*found;
}

void WaylandFilter::Impl::accept_client() {
  Fd client(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!client) return;
  // Still blocking while it connects, so a compositor with a full backlog is waited for; it
  // becomes non-blocking afterwards for the relay.
  Fd server(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const auto address = address_of(upstream_path);
  if (!server || !address ||
      ::connect(server.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) {
    return;  // the client sees its connection close
  }
  const int flags = ::fcntl(server.get(), F_GETFL);
  ::fcntl(server.get(), F_SETFL, flags | O_NONBLOCK);
  Link& link = links.emplace_back();
  link.client = std::move(client);
  link.server = std::move(server);
}

bool WaylandFilter::Impl::pass_client_messages(Link& link) {
  return split_messages(link.from_client, [&](const std::string& message, std::uint32_t object,
                                              std::uint16_t opcode) {
    // get_registry carries the id of the new registry as its only argument, so 12 bytes with the
    // header. Noting it here, before the compositor can answer, lets the announcements that follow
    // be recognised.
    if (object == kDisplayId && opcode == kGetRegistry && message.size() >= 12) {
      link.registries.insert(word_at(message, 8));
    }
    if (link.registries.contains(object) && opcode == kBind) {
      if (auto renamed = bind_upstream(link, message, object)) {
        link.to_server.bytes += *renamed;
        return;
      }
    }
    link.to_server.bytes += message;
  });
}

bool WaylandFilter::Impl::pass_server_messages(Link& link) {
  return split_messages(link.from_server, [&](const std::string& message, std::uint32_t object,
                                              std::uint16_t opcode) {
    if (link.registries.contains(object) && message.size() >= 12) {
      // Both global and global_remove begin with the numeric name.
      const std::uint32_t name = word_at(message, 8);
      if (opcode == kGlobal) {
        const auto interface = string_at(message, 12);
        if (interface && hidden.contains(interface->text)) {
          link.hidden_names.insert(name);
          return;
        }
        const RenamedGlobal* rename = interface ? renaming(interface->text) : nullptr;
        if (rename != nullptr && interface->next + 4 <= message.size()) {
          const std::uint32_t version = word_at(message, interface->next);
          link.renamed_names[name] = {rename->shown, rename->upstream,
                                      std::min(version, rename->upstream_version)};
          // The numeric name stays the same, so a later global_remove for it can pass unchanged.
          link.to_client.bytes += MessageWriter(object, kGlobal)
                                      .word(name)
                                      .string(rename->shown)
                                      .word(rename->shown_version)
                                      .done();
          return;
        }
      } else if (opcode == kGlobalRemove && link.hidden_names.contains(name)) {
        return;
      }
    }
    link.to_client.bytes += message;
  });
}

void WaylandFilter::Impl::run() {
  for (;;) {
    // The order is relied on below: the wake event, the listener, then two entries for each link,
    // client before server.
    std::vector<pollfd> watched{{wake.get(), POLLIN, 0}, {listener.get(), POLLIN, 0}};
    for (const Link& link : links) {
      watched.push_back({link.client.get(),
                         static_cast<short>(POLLIN | (link.to_client.bytes.empty() ? 0 : POLLOUT)),
                         0});
      watched.push_back({link.server.get(),
                         static_cast<short>(POLLIN | (link.to_server.bytes.empty() ? 0 : POLLOUT)),
                         0});
    }
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (watched[0].revents != 0) return;
    if ((watched[1].revents & POLLIN) != 0) accept_client();
    std::size_t index = 2;
    // A link just accepted sits at the list's end without entries in `watched`, and the index
    // check stops before it. With one older link `watched` has 4 entries; after that link the
    // index is 4, and the new one waits for the next round.
    for (auto link = links.begin(); link != links.end() && index + 1 < watched.size();) {
      const short client_events = watched[index].revents;
      const short server_events = watched[index + 1].revents;
      index += 2;
      bool open = true;
      // A hangup is read as well, since data sent before it may still be waiting; receive()
      // reports the end once that is used up.
      if ((client_events & (POLLIN | POLLHUP | POLLERR)) != 0) {
        open = receive(link->client.get(), link->from_client, link->to_server) &&
               pass_client_messages(*link);
      }
      if (open && (server_events & (POLLIN | POLLHUP | POLLERR)) != 0) {
        open = receive(link->server.get(), link->from_server, link->to_client) &&
               pass_server_messages(*link);
      }
      // What one end said before it went still reaches the other: a compositor's error
      // event explains why it closed.
      const bool sent =
          link->to_server.flush(link->server.get()) && link->to_client.flush(link->client.get());
      if (open && sent) {
        ++link;
      } else {
        // Erasing the link closes both of its sockets, so the end that remains sees the connection
        // close too.
        link = links.erase(link);
      }
    }
  }
}

// Only the announcement and the bind are rewritten. Later messages carry object ids and opcodes
// but no interface name, so such a pair works as far as the two protocols number and lay out their
// messages alike.
RenamedGlobal wlr_data_control_as_ext() {
  return {"zwlr_data_control_manager_v1", 2, "ext_data_control_manager_v1", 1};
}

WaylandFilter::WaylandFilter(const std::string& runtime_dir, const std::string& upstream,
                             std::vector<std::string> hidden_interfaces)
    : WaylandFilter(runtime_dir, upstream, FilterOptions{std::move(hidden_interfaces), {}}) {}

WaylandFilter::WaylandFilter(const std::string& runtime_dir, const std::string& upstream,
                             FilterOptions options)
    : impl_(std::make_unique<Impl>()) {
  // Together with the process id this gives each filter a socket name of its own, even when
  // several share a runtime directory.
  static std::atomic<int> counter{0};
  impl_->display =
      "wayland-filtered-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  impl_->socket_path = runtime_dir + "/" + impl_->display;
  impl_->upstream_path = upstream.starts_with('/') ? upstream : runtime_dir + "/" + upstream;
  impl_->hidden = {options.hidden_interfaces.begin(), options.hidden_interfaces.end()};
  impl_->renamed = std::move(options.renamed);

  const auto address = address_of(impl_->socket_path);
  Fd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  // Failing here leaves the thread unstarted, which is what ready() reports.
  if (!address || !listener ||
      ::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      ::listen(listener.get(), 16) != 0) {
    return;
  }
  // Handed over only once bound and listening, so the destructor removes a socket file only when
  // this filter made it.
  impl_->listener = std::move(listener);
  impl_->wake = Fd(::eventfd(0, EFD_CLOEXEC));
  if (!impl_->wake) return;
  // The thread holds a plain pointer to Impl, which stays valid because the destructor joins
  // before Impl is freed.
  impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

WaylandFilter::~WaylandFilter() {
  if (impl_->thread.joinable()) {
    const std::uint64_t one = 1;
    // Makes the eventfd readable; run() checks it first after each poll and returns, dropping
    // whatever is still queued.
    [[maybe_unused]] const ssize_t written = ::write(impl_->wake.get(), &one, sizeof one);
    impl_->thread.join();
  }
  if (impl_->listener) std::filesystem::remove(impl_->socket_path);
}

// The thread is the constructor's last step, so having one means that the socket is bound and
// listening.
bool WaylandFilter::ready() const { return impl_->thread.joinable(); }

const std::string& WaylandFilter::display() const { return impl_->display; }

}  // namespace testing_support
