#include "platform/loop/event_sink.h"

namespace tavlin::platform {

void RecordingEventSink::deliver(const std::string& event, const nlohmann::json& payload) {
  events_.lock()->push_back({event, payload});
}

std::vector<SentEvent> RecordingEventSink::events() { return events_.copy(); }

}  // namespace tavlin::platform
