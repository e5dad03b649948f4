// The UI host's HTTP server. Connections wait in a gate, holding no thread, until a request's head
// has come whole; only then does one of a few threads serve that one request, and a kept-alive
// connection goes back to the gate to wait for its next. So the pool is sized to the windows (one
// held event stream each and a few requests besides), and strangers that trickle or say nothing
// cannot take it from them.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <memory>
#include <string>

#include "base/unique_fd.h"
#include "platform/ui/connection_gate.h"

namespace tavlin::platform {

// The program shows at most five windows at once: each holds its event stream and may have a request
// under way, and two more serve a page load while a window is replaced.
inline constexpr std::size_t kMostWindows = 5;
inline constexpr std::size_t kServerThreads = 2 * kMostWindows + 2;

class GatedServer final : public httplib::Server {
 public:
  explicit GatedServer(GateLimits limits = {});
  ~GatedServer() override;

  // Binds a loopback port with room for a burst of connections: the library's backlog of five
  // would have the kernel drop a window's connection attempt while strangers flood in, and the
  // browser tries again only a second later. The port, or 0.
  int bind_loopback();
  // Refuses further requests at once; those being served finish.
  void close_gate();
  // After listen_after_bind has returned: closes the gate and waits for the requests being served.
  void drain();

 private:
  bool process_and_close_socket(socket_t sock) override;
  void serve(UniqueFd connection, std::string read_ahead);

  std::shared_ptr<ConnectionGate> gate_;
  httplib::ThreadPool workers_{kServerThreads};
  bool drained_ = false;
};

}  // namespace tavlin::platform
