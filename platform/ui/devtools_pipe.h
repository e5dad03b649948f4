// A client of the browser's debugging protocol over its pipe: JSON messages separated by NUL bytes,
// written to the browser's fd 3 and read from its fd 4. Calls wait for the reply with their id;
// events (messages without an id) go to the handler on the reader's thread, which must not block
// and must not call back into the pipe. A session id addresses one attached page (flattened mode).
#pragma once
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tavlin::platform {

struct DevToolsEvent {
  std::string method;
  nlohmann::json params;
  std::string session;
};

class DevToolsPipe {
 public:
  using EventHandler = std::function<void(const DevToolsEvent&)>;
  using ClosedHandler = std::function<void()>;

  // Takes ownership of both descriptors.
  DevToolsPipe(int to_browser, int from_browser, EventHandler on_event, ClosedHandler on_closed);
  ~DevToolsPipe();
  DevToolsPipe(const DevToolsPipe&) = delete;
  DevToolsPipe& operator=(const DevToolsPipe&) = delete;

  // The reply's result, or the browser's error message, or a time-out or closed pipe.
  std::expected<nlohmann::json, std::string> call(const std::string& method,
                                                  nlohmann::json params = nlohmann::json::object(),
                                                  const std::string& session = {},
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(15));
  bool closed() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tavlin::platform
