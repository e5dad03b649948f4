#include "platform/ui/ui_host.h"

#include <httplib.h>

#include <array>
#include <map>

#include "base/encoding.h"
#include "base/guarded.h"
#include "base/random.h"
#include "platform/system/thread_start.h"
#include "platform/ui/boot_refusal_page.h"
#include "platform/ui/host_script.h"
#include "platform/ui/ui_request_checks.h"
#include "platform/ui/ui_server.h"
#include "platform/ui/ui_windows.h"

namespace tavlin::platform {
namespace {

using Json = nlohmann::json;

constexpr std::size_t kBodyLimit = 1 << 20;

std::string random_token(std::size_t bytes) {
  std::vector<std::uint8_t> raw(bytes);
  random_bytes(raw);
  return base64url_encode(raw);
}

std::optional<std::string_view> header(const httplib::Request& req, const char* name) {
  if (!req.has_header(name)) return std::nullopt;
  auto it = req.headers.find(name);
  return std::string_view(it->second);
}

void refuse(httplib::Response& res, int status, const std::string& text) {
  res.status = status;
  res.set_content(text, "text/plain; charset=utf-8");
}

void refuse_boot(httplib::Response& res) {
  res.status = 403;
  res.set_content(std::string(boot_refusal_page()), "text/html; charset=utf-8");
}

struct Boot {
  std::string window;
  std::chrono::steady_clock::time_point expires;
};

}  // namespace

struct UiHost::State {
  explicit State(UiHostOptions o) : options(std::move(o)), windows(options.outbox_limit) {}

  UiHostOptions options;
  HostIdentity identity;
  GatedServer server;
  UiWindows windows;
  Guarded<std::map<std::string, Boot>> boots{"ui boot codes"};
  std::atomic<bool> stopped{false};
};

namespace {

using State = UiHost::State;

RequestFacts facts_of(const httplib::Request& req) {
  return {req.method,        header(req, "Host"),       header(req, "Cookie"), header(req, "Origin"),
          header(req, "X-Tavlin-Ipc"), header(req, "Sec-Fetch-Site"), req.path.starts_with("/_boot/")};
}

// The part of the raw request target after "/w/<id>", without its query.
std::string rest_of_target(const httplib::Request& req, const std::string& id) {
  std::string target = req.target.substr(0, req.target.find('?'));
  std::string prefix = "/w/" + id;
  return target.starts_with(prefix) ? target.substr(prefix.size()) : std::string();
}

void serve_asset(State& s, const std::string& request_path, httplib::Response& res) {
  std::optional<std::string> key = find_asset_key(s.options.assets, request_path);
  if (!key) return refuse(res, 404, "not found");
  auto it = std::ranges::find(s.options.assets.assets, *key, &EmbeddedAsset::key);
  auto bytes = decompress_stream(it->stream);
  if (!bytes) return refuse(res, 500, "the asset cannot be read");
  std::string media = media_type_for(*key);
  if (media.starts_with("text/html")) *bytes = inject_host_script(*bytes, host_script());
  res.set_content(std::move(*bytes), media);
}

void handle_boot(State& s, const httplib::Request& req, httplib::Response& res) {
  std::optional<Boot> boot;
  s.boots.with([&](auto& boots) {
    auto it = boots.find(req.matches[1].str());
    if (it == boots.end()) return;
    boot = it->second;
    boots.erase(it);
  });
  if (!boot || s.options.now() >= boot->expires) return refuse_boot(res);
  std::optional<UiWindow> window = s.windows.find(boot->window);
  if (!window) return refuse_boot(res);
  res.set_header("Set-Cookie", s.identity.cookie_name + "=" + s.identity.secret + "; Path=/; HttpOnly; SameSite=Strict");
  res.set_redirect("/w/" + boot->window + "/" + window->page, 303);
}

void handle_page(State& s, const httplib::Request& req, httplib::Response& res) {
  std::string id = req.matches[1].str();
  if (!s.windows.find(id)) return refuse(res, 404, "not found");
  serve_asset(s, rest_of_target(req, id), res);
}

std::string message_text(const Json& message) {
  return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One call of the event stream's content provider: the greeting first, then whatever waits, or a
// comment line after a quiet while, which finds a stream whose reader is gone.
bool stream_step(State& s, const std::string& id, const std::string& load, std::uint64_t stream,
                 std::size_t offset, httplib::DataSink& sink) {
  if (offset == 0) {
    static constexpr std::string_view hello = "retry: 1000\n: open\n\n";
    return sink.write(hello.data(), hello.size());
  }
  std::uint64_t seen = s.windows.tick();
  std::optional<std::vector<OutboxItem>> items = s.windows.take(id, stream);
  if (!items) {
    sink.done();
    return true;
  }
  if (items->empty()) {
    if (s.windows.wait_for_change(seen, UiHost::kStreamPing)) return true;
    static constexpr std::string_view ping = ": ping\n\n";
    return sink.write(ping.data(), ping.size());
  }
  std::string text;
  for (const OutboxItem& item : *items) text.append("data: ").append(item.data).append("\n\n");
  if (sink.write(text.data(), text.size())) return true;
  s.windows.put_back(id, load, std::move(*items));
  return false;
}

void handle_events(const std::shared_ptr<State>& state, const httplib::Request& req, httplib::Response& res) {
  std::string id = req.matches[1].str();
  std::string load = req.get_param_value("load");
  if (load.empty()) return refuse(res, 400, "no page load");
  std::optional<std::uint64_t> stream = state->windows.attach_stream(id, load);
  if (!stream) return refuse(res, 404, "not found");
  std::weak_ptr<State> weak = state;
  res.set_chunked_content_provider(
      "text/event-stream",
      [weak, id, load, stream = *stream](std::size_t offset, httplib::DataSink& sink) {
        std::shared_ptr<State> s = weak.lock();
        if (!s) return false;
        return stream_step(*s, id, load, stream, offset, sink);
      },
      [weak, id, stream = *stream](bool) {
        if (std::shared_ptr<State> s = weak.lock()) s->windows.detach_stream(id, stream);
      });
}

void framework_call(State& s, const std::string& id, const UiWindow& window, const std::string& load,
                    const std::string& operation, const Json& args, CallAnswer& answer) {
  if (!s.options.policy.allows(operation, window.label, true)) return answer.reject(not_allowed_text(operation));
  const char* key = operation == kOpenUrlOperation ? "url" : "event";
  auto value = args.find(key);
  if (value == args.end() || !value->is_string())
    return answer.reject(operation + ": the argument " + key + " must be a text");
  std::string text = value->get<std::string>();
  if (operation == kOpenUrlOperation) {
    if (!s.options.policy.url_allowed(text)) return answer.reject(operation + ": this URL may not be opened: " + text);
    auto opened = s.options.open_url ? s.options.open_url(text) : std::unexpected(std::string("no opener"));
    return opened ? answer.resolve(nullptr) : answer.reject(operation + ": " + opened.error());
  }
  if (operation != kListenOperation && operation != kUnlistenOperation) return answer.reject(not_allowed_text(operation));
  if (!s.windows.set_listening(id, load, text, operation == kListenOperation))
    return answer.reject(operation + ": the page was replaced");
  answer.resolve(nullptr);
}

void handle_ipc(const std::shared_ptr<State>& state, const httplib::Request& req, httplib::Response& res) {
  std::string id = req.matches[1].str();
  std::optional<UiWindow> window = state->windows.find(id);
  if (!window) return refuse(res, 404, "not found");
  std::optional<IpcCallFields> call = parse_ipc_call(req.body);
  if (!call) return refuse(res, 400, "not a call");
  if (!state->windows.adopt_load(id, call->load)) return refuse(res, 409, "the page was replaced");
  res.status = 202;
  std::weak_ptr<State> weak = state;
  CallAnswer answer(call->command, [weak, id, load = call->load, call_id = call->call_id](bool ok, const Json& value) {
    if (std::shared_ptr<State> s = weak.lock())
      s->windows.push_reply(id, load, message_text({{"kind", "reply"}, {"id", call_id}, {"ok", ok}, {"value", value}}));
  });
  if (call->command == kBlurOperation) {
    // The host's own report, not a page command: it needs no grant.
    if (state->options.focus_lost) state->options.focus_lost(window->label);
    return answer.resolve(nullptr);
  }
  if (call->command.find(':') != std::string::npos)
    return framework_call(*state, id, *window, call->load, call->command, call->args, answer);
  if (!state->options.dispatch) return answer.reject(command_not_found_text(call->command));
  state->options.dispatch(IpcCall{call->command, std::move(call->args), window->label, window->page, std::move(answer)});
}

void add_routes(const std::shared_ptr<State>& state) {
  httplib::Server& server = state->server;
  State* s = state.get();
  std::weak_ptr<State> weak = state;
  server.set_pre_routing_handler([s](const httplib::Request& req, httplib::Response& res) {
    std::optional<std::string> reason = refuse_request(s->identity, facts_of(req));
    if (!reason) return httplib::Server::HandlerResponse::Unhandled;
    refuse(res, 403, *reason);
    return httplib::Server::HandlerResponse::Handled;
  });
  server.Get(R"(/_boot/([A-Za-z0-9_-]+))", [s](const auto& req, auto& res) { handle_boot(*s, req, res); });
  server.Get("/favicon.ico", [s](const auto&, auto& res) { serve_asset(*s, "/favicon.ico", res); });
  server.Get(R"(/w/([0-9]+)/_events)", [weak](const auto& req, auto& res) {
    if (auto state = weak.lock()) handle_events(state, req, res);
  });
  server.Post(R"(/w/([0-9]+)/_ipc)", [weak](const auto& req, auto& res) {
    if (auto state = weak.lock()) handle_ipc(state, req, res);
  });
  server.Get(R"(/w/([0-9]+)(/.*)?)", [s](const auto& req, auto& res) { handle_page(*s, req, res); });
}

}  // namespace

UiHost::UiHost(UiHostOptions options) : state_(std::make_shared<State>(std::move(options))) {}

UiHost::~UiHost() { stop(); }

std::expected<std::shared_ptr<UiHost>, std::string> UiHost::start(UiHostOptions options) {
  std::shared_ptr<UiHost> host(new UiHost(std::move(options)));
  State& s = *host->state_;
  s.server.set_payload_max_length(kBodyLimit);
  s.server.set_default_headers({{"X-Frame-Options", "DENY"},
                                {"Cache-Control", "no-store"},
                                {"X-Content-Type-Options", "nosniff"}});
  add_routes(host->state_);
  int port = s.server.bind_loopback();
  if (port <= 0) return std::unexpected("ui host: cannot bind a loopback port");
  s.identity = {port, "tavlin_" + std::to_string(port), random_token(32)};
  // The listener keeps the state alive until the server has stopped and its pool has drained.
  std::shared_ptr<State> state = host->state_;
  start_thread_or_die({"ui-listen"}, [state] {
    state->server.listen_after_bind();
    state->server.drain();
  });
  return host;
}

void UiHost::stop() {
  if (state_->stopped.exchange(true)) return;
  state_->windows.stop();
  state_->server.close_gate();
  state_->server.stop();
}

int UiHost::port() const { return state_->identity.port; }

std::string UiHost::origin() const { return "http://127.0.0.1:" + std::to_string(port()); }

std::string UiHost::open_window(const std::string& label, const std::string& page) {
  return state_->windows.add(label, page);
}

void UiHost::close_window(const std::string& id) { state_->windows.remove(id); }

std::string UiHost::page_url(const std::string& id) const {
  std::optional<UiWindow> window = state_->windows.find(id);
  return origin() + "/w/" + id + "/" + (window ? window->page : std::string());
}

std::string UiHost::boot_address(const std::string& id) {
  std::string code = random_token(18);
  state_->boots.lock()->insert_or_assign(code, Boot{id, state_->options.now() + kBootValidity});
  return origin() + "/_boot/" + code;
}

std::optional<std::string> UiHost::window_of_url(std::string_view url) const {
  std::string prefix = origin() + "/w/";
  if (!url.starts_with(prefix)) return std::nullopt;
  std::string_view rest = url.substr(prefix.size());
  std::string id(rest.substr(0, rest.find('/')));
  if (id.empty() || !state_->windows.find(id)) return std::nullopt;
  return id;
}

bool UiHost::streaming(const std::string& id) const { return state_->windows.streaming(id); }

void UiHost::deliver(const std::string& event, const nlohmann::json& payload) {
  state_->windows.push_event(event, message_text({{"kind", "event"}, {"event", event}, {"payload", payload}}));
}

}  // namespace tavlin::platform
