// Connections of a loopback HTTP server wait here, all on one thread and holding none of the
// server's own, until a request's head has come whole. A head gets a few seconds however slowly it
// trickles, an idle kept-alive connection no longer, and past a cap the connection that has waited
// longest is dropped: strangers that connect and say little or nothing never keep the windows' own
// requests waiting, and never hold a thread that serves them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "base/unique_fd.h"

namespace tavlin::platform {

struct GateLimits {
  std::chrono::milliseconds head_deadline{3000};
  std::chrono::milliseconds idle_deadline{5000};
  std::size_t waiting_limit = 64;
  std::size_t head_limit = 64 * 1024;
};

class ConnectionGate {
 public:
  // Receives a connection whose head came whole, with every byte read from it so far.
  using Ready = std::function<void(UniqueFd connection, std::string read_ahead)>;
  struct State;

  static std::shared_ptr<ConnectionGate> start(Ready ready, GateLimits limits = {});
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // A new connection (the head deadline), or one back after a request with the bytes read beyond it
  // (the idle deadline).
  void admit(UniqueFd connection, std::string read_ahead = {}, bool kept_alive = false);
  // Closes every waiting connection and ends the thread; later admissions are closed at once. Not
  // to be called from within `Ready`.
  void stop();

 private:
  explicit ConnectionGate(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
  std::shared_future<void> ended_;
};

}  // namespace tavlin::platform
