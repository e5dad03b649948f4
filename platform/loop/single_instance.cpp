#include "platform/loop/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "base/output_line.h"
#include "base/text.h"
#include "base/unique_fd.h"
#include "platform/system/bounded_json.h"
#include "platform/system/environment.h"
#include "platform/system/process_exit.h"
#include "platform/system/thread_start.h"

namespace tavlin::platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kAck = 0x06;
constexpr char kSocketName[] = "instance.sock";

std::string errno_text(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

// Waits until the descriptor is ready for `events` or the deadline passes.
bool wait_ready(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, events, 0};
    int rc = poll(&p, 1, static_cast<int>(left));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

bool read_exact(int fd, char* out, std::size_t size, Clock::time_point deadline) {
  std::size_t got = 0;
  while (got < size) {
    if (!wait_ready(fd, POLLIN, deadline)) return false;
    ssize_t n = ::recv(fd, out + got, size - got, MSG_DONTWAIT);
    if (n == 0) return false;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

bool write_all(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!wait_ready(fd, POLLOUT, deadline)) return false;
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), ec);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return std::unexpected(errno_text("cannot create the instance folder " + folder.string()));
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) return std::unexpected(errno_text("cannot read " + folder.string()));
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
    return std::unexpected("the instance folder is not this user's own folder: " + folder.string());
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return std::unexpected(errno_text("cannot make the instance folder private"));
  return {};
}

std::expected<sockaddr_un, std::string> socket_address(const std::filesystem::path& socket) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = socket.string();
  if (text.size() >= sizeof address.sun_path)
    return std::unexpected("the instance socket path is too long for a Unix socket (" + std::to_string(text.size()) +
                           " bytes, at most " + std::to_string(sizeof address.sun_path - 1) + "): " + text);
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

std::string frame_of(const std::string& payload) {
  const auto n = static_cast<std::uint32_t>(payload.size());
  std::string frame{static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                    static_cast<char>(n)};
  return frame + payload;
}

}  // namespace

struct SingleInstance::Shared {
  UniqueFd lock;
  UniqueFd listener;
  ClaimOptions options;
  std::atomic<bool> stopped{false};
};

namespace {

using Shared = SingleInstance::Shared;

std::optional<std::uint32_t> peer_uid(int fd) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
  return cred.uid;
}

// Peers are read side by side, so a peer that says nothing holds up no one but itself; past this many
// at once the oldest is dropped.
constexpr std::size_t kPendingPeerLimit = 32;

// A later launch being read: its connection, its read deadline and the bytes of its frame so far.
struct PendingPeer {
  UniqueFd fd;
  Clock::time_point deadline;
  std::string frame;
};

std::uint32_t frame_size(std::string_view header) {
  return (std::uint32_t(std::uint8_t(header[0])) << 24) | (std::uint32_t(std::uint8_t(header[1])) << 16) |
         (std::uint32_t(std::uint8_t(header[2])) << 8) | std::uint32_t(std::uint8_t(header[3]));
}

// Reads what the peer has sent. True once the peer is done with: its whole frame read, checked,
// acknowledged and posted, or anything else (closed, oversized, not a launch), which is dropped.
bool read_peer(PendingPeer& peer, const AppHandle& loop, const LaunchHandler& handler) {
  const std::size_t wanted = peer.frame.size() < 4 ? 4 : 4 + std::size_t(frame_size(peer.frame));
  char buffer[65536];
  const ssize_t n = ::recv(peer.fd.get(), buffer, std::min(sizeof buffer, wanted - peer.frame.size()), MSG_DONTWAIT);
  if (n < 0) return errno != EINTR && errno != EAGAIN;
  if (n == 0) return true;
  peer.frame.append(buffer, static_cast<std::size_t>(n));
  if (peer.frame.size() == 4 && frame_size(peer.frame) > kLaunchFrameLimit) return true;
  if (peer.frame.size() < 4 || peer.frame.size() < 4 + std::size_t(frame_size(peer.frame))) return false;
  auto launch = decode_launch(std::string_view(peer.frame).substr(4));
  if (!launch) return true;
  // Acknowledged before it is posted: the launch may make the loop end the process at once.
  // One byte into a connection that has carried nothing back yet: it never waits.
  (void)::send(peer.fd.get(), &kAck, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  loop->post([loop, handler, launch = std::move(*launch)] { handler(loop, launch); });
  return true;
}

void accept_peer(const Shared& shared, std::vector<PendingPeer>& peers) {
  UniqueFd peer(::accept4(shared.listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (peer.get() < 0) {
    if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return;
  }
  if (peer_uid(peer.get()) != ::geteuid()) return;
  if (peers.size() >= kPendingPeerLimit) peers.erase(peers.begin());
  peers.push_back({std::move(peer), Clock::now() + shared.options.read_deadline, {}});
}

// Waits for the listener or any pending peer, at most until the nearest read deadline.
std::vector<pollfd> wait_for_peers(const Shared& shared, const std::vector<PendingPeer>& peers) {
  std::vector<pollfd> polled{{shared.listener.get(), POLLIN, 0}};
  auto nearest = Clock::time_point::max();
  for (const auto& peer : peers) {
    polled.push_back({peer.fd.get(), POLLIN, 0});
    nearest = std::min(nearest, peer.deadline);
  }
  int timeout = -1;
  if (!peers.empty())
    timeout = static_cast<int>(
        std::max<long long>(0, std::chrono::ceil<std::chrono::milliseconds>(nearest - Clock::now()).count()));
  if (::poll(polled.data(), polled.size(), timeout) < 0) for (auto& p : polled) p.revents = 0;
  return polled;
}

void listen_loop(const std::shared_ptr<Shared>& shared, const AppHandle& loop, const LaunchHandler& handler) {
  std::vector<PendingPeer> peers;
  while (!shared->stopped) {
    const auto polled = wait_for_peers(*shared, peers);
    if (shared->stopped) return;
    const auto now = Clock::now();
    std::vector<PendingPeer> still;
    for (std::size_t i = 0; i < peers.size(); ++i) {
      const bool done = polled[i + 1].revents != 0 ? read_peer(peers[i], loop, handler) : peers[i].deadline <= now;
      if (!done && peers[i].deadline > now) still.push_back(std::move(peers[i]));
    }
    peers = std::move(still);
    if (polled[0].revents != 0) accept_peer(*shared, peers);
  }
}

std::expected<UniqueFd, std::string> bind_listener(const sockaddr_un& address) {
  ::unlink(address.sun_path);  // a socket left by an instance that died
  UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (listener.get() < 0) return std::unexpected(errno_text("cannot make the instance socket"));
  if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return std::unexpected(errno_text(std::string("cannot bind the instance socket ") + address.sun_path));
  if (::listen(listener.get(), 16) != 0) return std::unexpected(errno_text("cannot listen on the instance socket"));
  return listener;
}

enum class HandOff { Acknowledged, NotReached, Refused };

HandOff try_hand_over(const sockaddr_un& address, const std::string& frame, Clock::time_point deadline) {
  UniqueFd peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (peer.get() < 0) return HandOff::NotReached;
  if (::connect(peer.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return HandOff::NotReached;
  if (!write_all(peer.get(), frame, deadline)) return HandOff::Refused;
  char answer = 0;
  if (!read_exact(peer.get(), &answer, 1, deadline) || answer != kAck) return HandOff::Refused;
  return HandOff::Acknowledged;
}

}  // namespace

std::filesystem::path instance_folder(std::string_view identifier) {
  const auto folder = runtime_folder() / std::string(identifier);
  if (socket_address(folder / kSocketName)) return folder;
  // Too deep for a socket path: one folder straight in the temp folder, whose sticky bit keeps
  // others from moving it; the claim makes it 0700 and refuses one this user does not own.
  return user_temp_folder(std::string("tavlin-") + std::string(identifier));
}

std::expected<InstanceClaim, std::string> SingleInstance::claim(const std::filesystem::path& folder,
                                                                const Launch& launch, ClaimOptions options) {
  if (auto made = ensure_private_folder(folder); !made) return std::unexpected(made.error());
  auto address = socket_address(folder / kSocketName);
  if (!address) return std::unexpected(address.error());
  const auto lock_path = folder / "instance.lock";
  UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return std::unexpected(errno_text("cannot open " + lock_path.string()));
  const std::string payload = encode_launch(launch);
  if (payload.size() > kLaunchFrameLimit) return std::unexpected("the arguments are too long to hand over");
  const std::string frame = frame_of(payload);
  const auto deadline = Clock::now() + options.answer_wait;
  for (;;) {
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) {
      auto listener = bind_listener(*address);
      if (!listener) return std::unexpected(listener.error());
      auto shared = std::make_shared<Shared>();
      shared->lock = std::move(lock);
      shared->listener = std::move(*listener);
      shared->options = options;
      return InstanceClaim(std::unique_ptr<SingleInstance>(new SingleInstance(std::move(shared))));
    }
    if (errno != EWOULDBLOCK && errno != EINTR) return std::unexpected(errno_text("cannot lock " + lock_path.string()));
    const auto handed = try_hand_over(*address, frame, deadline);
    if (handed == HandOff::Acknowledged) return InstanceClaim(HandedOver{});
    if (handed == HandOff::Refused || Clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const auto wait = options.answer_wait.count();
  return std::unexpected("Tavlin is already running but did not answer within " +
                         (wait % 1000 == 0 ? std::to_string(wait / 1000) + " s" : std::to_string(wait) + " ms"));
}

SingleInstance::~SingleInstance() {
  shared_->stopped = true;
  // Wakes the listener thread from accept; it ends and the last owner closes the descriptors.
  ::shutdown(shared_->listener.get(), SHUT_RDWR);
}

void SingleInstance::serve(AppHandle loop, LaunchHandler handler) {
  auto shared = shared_;
  start_thread_or_die({"instance-pipe"}, [shared, loop = std::move(loop), handler = std::move(handler)] {
    listen_loop(shared, loop, handler);
  });
}

std::unique_ptr<SingleInstance> claim_or_hand_over(const std::filesystem::path& folder, const Launch& launch,
                                                   ClaimOptions options) {
  auto claim = SingleInstance::claim(folder, launch, options);
  if (!claim) {
    write_line(stderr, "single instance: " + claim.error());
    exit_now(1);
  }
  if (std::holds_alternative<HandedOver>(*claim)) exit_now(0);
  return std::move(std::get<std::unique_ptr<SingleInstance>>(*claim));
}

std::string encode_launch(const Launch& launch) {
  nlohmann::json args = nlohmann::json::array();
  for (const auto& a : launch.args) args.push_back(utf8_lossy(a));
  return nlohmann::json{{"args", std::move(args)}, {"cwd", utf8_lossy(launch.cwd)}}.dump();
}

std::optional<Launch> decode_launch(std::string_view payload) {
  auto parsed = parse_json_bounded(payload);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  auto args = parsed.find("args");
  auto cwd = parsed.find("cwd");
  if (args == parsed.end() || !args->is_array() || cwd == parsed.end() || !cwd->is_string()) return std::nullopt;
  Launch launch;
  for (const auto& a : *args) {
    if (!a.is_string()) return std::nullopt;
    launch.args.push_back(a.get<std::string>());
  }
  launch.cwd = cwd->get<std::string>();
  return launch;
}

}  // namespace tavlin::platform
