#include "platform/ui/ipc_call.h"

#include "platform/system/bounded_json.h"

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

std::optional<IpcCallFields> parse_ipc_call(std::string_view body) {
  using Json = nlohmann::json;
  Json call = parse_json_bounded(body);
  if (!call.is_object()) return std::nullopt;
  auto id = call.find("id"), cmd = call.find("cmd"), load = call.find("load");
  if (id == call.end() || !id->is_number_integer() || cmd == call.end() || !cmd->is_string() ||
      load == call.end() || !load->is_string())
    return std::nullopt;
  Json args = call.value("args", Json::object());
  if (!args.is_object()) return std::nullopt;
  return IpcCallFields{*id, cmd->get<std::string>(), std::move(args), load->get<std::string>()};
}

std::string command_not_found_text(const std::string& command) { return "command " + command + " not found"; }

}  // namespace tavlin::platform
