// The loopback UI host: a real HTTP server on 127.0.0.1 (port picked by the system) that serves the
// embedded pages of each window under /w/<window-id>/, takes page calls as POSTs to /w/<id>/_ipc
// (acknowledged with 202 at once) and answers them, with the events the window listens to, on the
// window's event stream /w/<id>/_events. A browser gets the run's secret cookie from a one-time boot
// address; every request passes the checks of ui_request_checks.h first, and nothing runs for one
// that fails.
//
// Replies and events wait in a bounded outbox per window until its stream takes them; when full,
// the oldest event goes first, never a reply. A new page load (the page's load id) starts a fresh
// outbox and listen set.
#pragma once
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/loop/event_sink.h"
#include "platform/ui/asset_table.h"
#include "platform/ui/ipc_call.h"
#include "platform/ui/window_policy.h"

namespace tavlin::platform {

using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

struct UiHostOptions {
  AssetTable assets;
  WindowPolicy policy;
  // Takes every call of an own command (a name without a framework group).
  std::function<void(IpcCall)> dispatch;
  // Opens a URL the policy allows with the system's handler.
  std::function<std::expected<void, std::string>(const std::string& url)> open_url;
  SteadyNow now = [] { return std::chrono::steady_clock::now(); };
  std::size_t outbox_limit = 256;
  // A window's page lost the focus; called with its label on a server thread.
  std::function<void(const std::string& label)> focus_lost = nullptr;
};

class UiHost : public EventSink {
 public:
  static constexpr std::chrono::minutes kBootValidity{10};
  static constexpr std::chrono::seconds kStreamPing{15};

  static std::expected<std::shared_ptr<UiHost>, std::string> start(UiHostOptions options);
  ~UiHost() override;
  UiHost(const UiHost&) = delete;
  UiHost& operator=(const UiHost&) = delete;

  // Ends every stream and the server; later requests find nothing.
  void stop();
  int port() const;
  // "http://127.0.0.1:<port>"
  std::string origin() const;

  // A window of that label showing its page ("setup.html#2"); answers the window's id.
  std::string open_window(const std::string& label, const std::string& page);
  // Its stream ends; later requests for it find nothing.
  void close_window(const std::string& id);
  // The window's page address, fragment included.
  std::string page_url(const std::string& id) const;
  // A new one-time address that sets the cookie and leads to the window's page.
  std::string boot_address(const std::string& id);
  // The window a URL of this host belongs to, or none.
  std::optional<std::string> window_of_url(std::string_view url) const;
  // Whether the window's event stream is open now.
  bool streaming(const std::string& id) const;

  void deliver(const std::string& event, const nlohmann::json& payload) override;

  struct State;

 private:
  explicit UiHost(UiHostOptions options);
  std::shared_ptr<State> state_;
};

}  // namespace tavlin::platform
