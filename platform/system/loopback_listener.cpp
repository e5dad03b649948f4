#include "platform/system/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

namespace tavlin::platform {

namespace {

using Clock = std::chrono::steady_clock;

std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

struct Held {
  UniqueFd fd;
  Clock::time_point deadline;
  std::string bytes;
};

int poll_wait_ms(Clock::time_point until) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// Reads what is there; false when the peer ended its side or the read failed.
bool read_available(Held& held, bool& failed) {
  char buffer[8192];
  const ssize_t got = ::recv(held.fd.get(), buffer, sizeof buffer, MSG_DONTWAIT);
  if (got > 0) {
    held.bytes.append(buffer, static_cast<std::size_t>(got));
    return true;
  }
  if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return true;
  failed = got < 0;
  return false;
}

void accept_one(const UniqueFd& listener, std::vector<Held>& held, const ServeLimits& limits) {
  UniqueFd accepted(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
  if (accepted.valid()) held.push_back({std::move(accepted), Clock::now() + limits.per_connection, {}});
}

}  // namespace

std::expected<LoopbackListener, std::string> bind_loopback_listener() {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return std::unexpected(errno_text());
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    return std::unexpected(errno_text());
  }
  if (::listen(socket.get(), SOMAXCONN) != 0) return std::unexpected(errno_text());
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return std::unexpected(errno_text());
  }
  return LoopbackListener{std::move(socket), ntohs(bound.sin_port)};
}

std::optional<UniqueFd> serve_until_taken(const UniqueFd& listener, const ServeLimits& limits, std::size_t max_bytes,
                                          const ConnectionJudge& judge) {
  const auto overall = Clock::now() + limits.overall;
  std::vector<Held> held;
  while (Clock::now() < overall) {
    std::erase_if(held, [](const Held& h) { return Clock::now() >= h.deadline; });
    auto wake = overall;
    for (const auto& h : held) wake = std::min(wake, h.deadline);
    std::vector<pollfd> fds;
    const bool may_accept = held.size() < limits.max_open;
    if (may_accept) fds.push_back({listener.get(), POLLIN, 0});
    for (const auto& h : held) fds.push_back({h.fd.get(), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), poll_wait_ms(wake)) < 0 && errno != EINTR) return std::nullopt;
    const std::size_t first = may_accept ? 1 : 0;
    for (std::size_t i = held.size(); i-- > 0;) {
      if (fds[first + i].revents == 0) continue;
      bool failed = false;
      const bool open = read_available(held[i], failed);
      ConnectionVerdict verdict = ConnectionVerdict::Close;
      if (!failed && held[i].bytes.size() <= max_bytes) verdict = judge(held[i].fd.get(), held[i].bytes, !open);
      if (verdict == ConnectionVerdict::Take) return std::move(held[i].fd);
      if (verdict == ConnectionVerdict::Close || !open) held.erase(held.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (may_accept && (fds[0].revents & POLLIN)) accept_one(listener, held, limits);
  }
  return std::nullopt;
}

void write_all_until(int connection, std::string_view bytes, std::chrono::milliseconds deadline) {
  const auto until = Clock::now() + deadline;
  while (!bytes.empty() && Clock::now() < until) {
    const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    pollfd fd{connection, POLLOUT, 0};
    if (::poll(&fd, 1, poll_wait_ms(until)) < 0 && errno != EINTR) return;
  }
}

}  // namespace tavlin::platform
