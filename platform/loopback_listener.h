// A TCP listener on the loopback interface, on a port the system picks: the socket that waits for
// the browser to come back from a sign-in. Only 127.0.0.1 is ever bound.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "base/unique_fd.h"

namespace tavlin::platform {

struct LoopbackListener {
  UniqueFd socket;
  std::uint16_t port = 0;
};

// Bound and listening on 127.0.0.1:0; the error is the system's text. A socket whose port cannot be
// read is closed again.
std::expected<LoopbackListener, std::string> bind_loopback_listener();

}  // namespace tavlin::platform
