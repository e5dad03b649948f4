// Whether the network connection is metered: NetworkManager's global Metered property is 1 (yes) or
// 3 (guessed yes), what nmcli shows, read over D-Bus without starting a process. Every other value, no
// NetworkManager and any failure answer no. The answer is kept 30 s.
#pragma once

#include <chrono>

#include "platform/desktop/cached_answer.h"
#include "platform/desktop/dbus_call.h"

namespace tavlin::platform {

struct MeteredOptions {
  Bus bus = Bus::System;
  SteadyNow now = std::chrono::steady_clock::now;
  std::chrono::milliseconds timeout{500};
};

class MeteredProbe {
 public:
  explicit MeteredProbe(MeteredOptions options = {});
  bool metered();

 private:
  bool ask() const;
  MeteredOptions options_;
  CachedAnswer cache_;
};

// The process's probe on the system bus.
bool network_is_metered();

}  // namespace tavlin::platform
