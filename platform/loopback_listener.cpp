/*
 * Opens, binds and listens, then reads the port back; a call that fails ends the function with the
 * system's text, and the UniqueFd closes the socket.
 */
#include "platform/loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>

namespace tavlin::platform {

namespace {

// Call it straight after the failed call, as a later one may overwrite errno.
std::string errno_text() { return std::error_code(errno, std::generic_category()).message(); }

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
  // Port 0 lets the system choose at bind, so the number has to be asked for; it comes in network
  // byte order.
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    return std::unexpected(errno_text());
  }
  return LoopbackListener{std::move(socket), ntohs(bound.sin_port)};
}

}  // namespace tavlin::platform
