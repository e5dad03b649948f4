// Events from the program to its pages: a name and one JSON payload, delivered to every page that
// listens for that name. The UI host is the real sink; the recording sink keeps them for tests.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/guarded.h"

namespace tavlin::platform {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Called from any thread.
  virtual void deliver(const std::string& event, const nlohmann::json& payload) = 0;
};

struct SentEvent {
  std::string event;
  nlohmann::json payload;
  bool operator==(const SentEvent&) const = default;
};

class RecordingEventSink : public EventSink {
 public:
  void deliver(const std::string& event, const nlohmann::json& payload) override;
  std::vector<SentEvent> events();

 private:
  Guarded<std::vector<SentEvent>> events_{"recorded events"};
};

}  // namespace tavlin::platform
