// A yes-or-no answer kept for a while on an injectable steady clock, so a caller that asks per file
// does not ask the system each time.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/guarded.h"

namespace tavlin::platform {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

class CachedAnswer {
 public:
  CachedAnswer(std::string name, std::chrono::steady_clock::duration keep, SteadyNow now)
      : keep_(keep), now_(std::move(now)), kept_(std::move(name)) {}

  // The kept answer while it is fresh, else a new one from `ask` (asked outside the lock).
  bool get(const std::function<bool()>& ask) {
    const auto now = now_();
    auto kept = kept_.copy();
    if (kept && now - kept->at < keep_) return kept->answer;
    bool answer = ask();
    kept_.with([&](std::optional<Kept>& slot) { slot = Kept{now, answer}; });
    return answer;
  }

 private:
  struct Kept {
    std::chrono::steady_clock::time_point at;
    bool answer = false;
  };
  std::chrono::steady_clock::duration keep_;
  SteadyNow now_;
  Guarded<std::optional<Kept>> kept_;
};

}  // namespace tavlin::platform
