// A TCP listener on the loopback interface, on a port the system picks: the socket that waits for
// the browser to come back from a sign-in. Only 127.0.0.1 is ever bound. Serving reads every held
// connection as its bytes arrive (one poll over the listener and the connections), so a silent
// connection delays no other, and every connection and the whole wait have deadlines.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/unique_fd.h"

namespace tavlin::platform {

struct LoopbackListener {
  UniqueFd socket;
  std::uint16_t port = 0;
};

// Bound and listening on 127.0.0.1:0; the error is the system's text. A socket whose port cannot be
// read is closed again.
std::expected<LoopbackListener, std::string> bind_loopback_listener();

// What to do with a connection after its bytes so far were read.
enum class ConnectionVerdict {
  ReadMore,  // keep it and wait for more bytes
  Close,     // done with it (answered or not): close it
  Take,      // the one wanted: stop serving and hand it back open
};

struct ServeLimits {
  std::size_t max_open = 8;
  // From accept, for everything the connection is going to send.
  std::chrono::milliseconds per_connection{10'000};
  // From the start of serving; then serving ends with nothing.
  std::chrono::milliseconds overall{600'000};
};

// Judges a connection by all bytes read from it so far; `ended` once the peer stopped sending. It may
// write its answer on the descriptor before asking to close it.
using ConnectionJudge = std::function<ConnectionVerdict(int connection, std::string_view bytes, bool ended)>;

// Accepts and reads until the judge takes a connection (returned open) or the overall deadline
// passes (none). A connection past its own deadline, or beyond `max_bytes`, is closed unanswered.
std::optional<UniqueFd> serve_until_taken(const UniqueFd& listener, const ServeLimits& limits, std::size_t max_bytes,
                                          const ConnectionJudge& judge);

// Writes all bytes, giving up at the deadline or on an error; failures are not reported.
void write_all_until(int connection, std::string_view bytes, std::chrono::milliseconds deadline);

}  // namespace tavlin::platform
