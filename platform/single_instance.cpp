#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "base/text.h"
#include "base/unique_fd.h"
#include "platform/environment.h"
#include "platform/process_exit.h"
#include "platform/thread_start.h"

namespace tavlin::platform {

namespace {

using Clock = std::chrono::steady_clock;
constexpr char kAck = 0x06;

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

// One later launch: checked, read within the deadline, acknowledged, posted. Anything else is dropped.
void serve_peer(int fd, const Shared& shared, const AppHandle& loop, const LaunchHandler& handler) {
  if (peer_uid(fd) != ::geteuid()) return;
  const auto deadline = Clock::now() + shared.options.read_deadline;
  char header[4];
  if (!read_exact(fd, header, sizeof header, deadline)) return;
  const std::uint32_t size = (std::uint32_t(std::uint8_t(header[0])) << 24) |
                             (std::uint32_t(std::uint8_t(header[1])) << 16) |
                             (std::uint32_t(std::uint8_t(header[2])) << 8) | std::uint32_t(std::uint8_t(header[3]));
  if (size > kLaunchFrameLimit) return;
  std::string payload(size, '\0');
  if (!read_exact(fd, payload.data(), size, deadline)) return;
  auto launch = decode_launch(payload);
  if (!launch) return;
  // Acknowledged before it is posted: the launch may make the loop end the process at once.
  write_all(fd, std::string_view(&kAck, 1), deadline);
  loop->post([loop, handler, launch = std::move(*launch)] { handler(loop, launch); });
}

void listen_loop(const std::shared_ptr<Shared>& shared, const AppHandle& loop, const LaunchHandler& handler) {
  while (!shared->stopped) {
    UniqueFd peer(::accept4(shared->listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (peer.get() < 0) {
      if (shared->stopped) return;
      if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    serve_peer(peer.get(), *shared, loop, handler);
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
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::filesystem::path(runtime) / std::string(identifier);
  return platform_root() / "run" / std::string(identifier);
}

std::expected<InstanceClaim, std::string> SingleInstance::claim(const std::filesystem::path& folder,
                                                                const Launch& launch, ClaimOptions options) {
  if (auto made = ensure_private_folder(folder); !made) return std::unexpected(made.error());
  auto address = socket_address(folder / "instance.sock");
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
    std::cerr << "single instance: " << claim.error() << '\n';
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
  auto parsed = nlohmann::json::parse(payload, nullptr, false);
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
