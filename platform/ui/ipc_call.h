// One call from a page: the command name, its JSON object of arguments, the calling window and a
// one-shot answer. An answer dropped unanswered rejects the call with a text naming the command, so a
// page never waits for a reply that cannot come.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tavlin::platform {

class CallAnswer {
 public:
  // Receives the outcome once: resolved with a value, or rejected with one.
  using Send = std::function<void(bool resolved, const nlohmann::json& value)>;

  CallAnswer(std::string command, Send send) : command_(std::move(command)), send_(std::move(send)) {}
  CallAnswer(CallAnswer&& other) noexcept;
  CallAnswer& operator=(CallAnswer&& other) noexcept;
  CallAnswer(const CallAnswer&) = delete;
  CallAnswer& operator=(const CallAnswer&) = delete;
  ~CallAnswer();

  // Later answers after the first are ignored.
  void resolve(const nlohmann::json& value);
  void reject(const nlohmann::json& value);
  bool answered() const { return !send_; }

 private:
  void finish(bool resolved, const nlohmann::json& value);
  std::string command_;
  Send send_;
};

struct IpcCall {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  std::string window_label;  // the calling window
  std::string page;          // the page it shows, as the window was opened with it
  CallAnswer answer;
};

// A call's body as a page posts it: {"id": integer, "cmd": text, "load": text, "args": object}, the
// arguments an empty object when left out.
struct IpcCallFields {
  nlohmann::json call_id;
  std::string command;
  nlohmann::json args;
  std::string load;  // the page load the call comes from
};
// None for a body that is not such a call.
std::optional<IpcCallFields> parse_ipc_call(std::string_view body);

// The framework's own error for a command name the table does not hold.
std::string command_not_found_text(const std::string& command);

}  // namespace tavlin::platform
