#include "platform/ipc_call.h"

namespace tavlin::platform {

CallAnswer::CallAnswer(CallAnswer&& other) noexcept
    : command_(std::move(other.command_)), send_(std::exchange(other.send_, nullptr)) {}

CallAnswer& CallAnswer::operator=(CallAnswer&& other) noexcept {
  if (this != &other) {
    if (send_) finish(false, command_ + ": the call was dropped without an answer");
    command_ = std::move(other.command_);
    send_ = std::exchange(other.send_, nullptr);
  }
  return *this;
}

CallAnswer::~CallAnswer() {
  if (send_) finish(false, command_ + ": the call was dropped without an answer");
}

void CallAnswer::resolve(const nlohmann::json& value) { finish(true, value); }
void CallAnswer::reject(const nlohmann::json& value) { finish(false, value); }

void CallAnswer::finish(bool resolved, const nlohmann::json& value) {
  Send send = std::exchange(send_, nullptr);
  if (send) send(resolved, value);
}

std::string command_not_found_text(const std::string& command) { return "command " + command + " not found"; }

}  // namespace tavlin::platform
