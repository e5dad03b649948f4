/*
 * Runs an httplib server on its own thread and sends every method it registers to one function,
 * which turns the raw request into a FakeRequest, logs it and looks for a reply. Scripted routes
 * are searched first, then handlers, each from newest to oldest. The test thread and the server
 * threads share State: routes, log and the stopping flag are under its mutex, while the port is
 * fixed before the server thread starts. The constructor returns once the server is running, and
 * the destructor wakes delayed replies before it joins.
 */
#include "testing/fake_service/fake_service.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "base/sha256.h"
#include "base/text.h"

namespace tavlin::testing {
namespace {

constexpr std::chrono::seconds kStartDeadline{30};

// httplib puts the peer's addresses among the headers; they were never sent.
bool is_connection_note(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// The replies are never empty, which script_sequence ensures; served counts the calls answered so
// far and picks the next reply.
struct ScriptedRoute {
  std::string method;
  std::string path;
  std::vector<FakeReply> replies;
  std::size_t served = 0;
};

struct HandlerRoute {
  std::string method;
  std::string pattern;
  FakeHandler handler;
};

// "/x" matches a request for "/x?a=1", but "/x?a=1" does not match one for "/x" or "/x?a=1&b=2".
// The query is compared as raw text, so the order of parameters matters.
bool route_matches(std::string_view method, std::string_view path, const FakeRequest& request) {
  if (method != request.method) return false;
  const auto question = path.find('?');
  if (question == std::string_view::npos) return path == request.path;
  return path.substr(0, question) == request.path && path.substr(question + 1) == request.query;
}

}  // namespace

// The views point into the caller's text and must not outlive it. A trailing "/" gives an empty
// last segment, so "/a/" splits into "", "a" and "".
std::vector<std::string_view> path_segments(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const auto slash = path.find('/', start);
    out.push_back(path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

bool path_pattern_matches(std::string_view pattern, std::string_view path) {
  const auto want = path_segments(pattern);
  const auto have = path_segments(path);
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (want[i] == "**" && i + 1 == want.size()) return true;
    if (i >= have.size()) return false;
    if (want[i] == "*" ? have[i].empty() : want[i] != have[i]) return false;
  }
  return want.size() == have.size();
}

// Held by a shared pointer that the server thread also owns, so it lasts until both the
// FakeService and that thread are done with it.
struct FakeService::State {
  httplib::Server server;
  std::thread thread;
  int port = 0;

  mutable std::mutex mutex;
  std::condition_variable stopping_changed;
  bool stopping = false;
  std::vector<ScriptedRoute> scripted;
  std::vector<HandlerRoute> handlers;
  std::vector<FakeRequest> seen;

  // body_size was filled in by serve() and survives the clearing of the body. The content type
  // must match exactly; with a parameter added, the body is kept whole.
  static FakeRequest logged(const FakeRequest& request) {
    if (request.header("content-type") != "application/octet-stream") return request;
    FakeRequest kept = request;
    kept.body.clear();
    kept.body.shrink_to_fit();
    kept.body_sha256 = sha256_hex(std::string_view(request.body));
    return kept;
  }

  // Picks the reply under the lock; a handler runs outside it so it may script or read requests.
  FakeReply answer(const FakeRequest& request) {
    // A copy, so that a call to on() that regrows the handler list cannot pull it away while it
    // runs.
    FakeHandler handler;
    {
      std::lock_guard lock(mutex);
      // Logged before any route is looked up, so requests that end in a 404 are in the log too.
      seen.push_back(logged(request));
      for (auto route = scripted.rbegin(); route != scripted.rend(); ++route) {
        if (!route_matches(route->method, route->path, request)) continue;
        // With two replies, calls 1, 2 and 3 get index 0, 1 and 1.
        const std::size_t index = std::min(route->served, route->replies.size() - 1);
        ++route->served;
        return route->replies[index];
      }
      for (auto route = handlers.rbegin(); route != handlers.rend(); ++route) {
        if (route->method == request.method && path_pattern_matches(route->pattern, request.path)) {
          handler = route->handler;
          break;
        }
      }
    }
    if (handler) return handler(request);
    return FakeReply::text(404, "fake service: nothing scripted for " + request.method + " " + request.path);
  }

  // False when the fake is stopping before the delay ran out.
  bool wait(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    // wait_for returns the predicate's value: true means stopping, hence the negation. The
    // predicate is tested before sleeping, so a fake already stopping does not wait at all.
    return !stopping_changed.wait_for(lock, delay, [this] { return stopping; });
  }

  void serve(const httplib::Request& raw, httplib::Response& res) {
    FakeRequest request;
    request.method = raw.method;
    // Taken from the raw target because the path must stay percent-encoded. With no "?", find
    // gives npos and substr takes the whole target.
    const auto question = raw.target.find('?');
    request.path = raw.target.substr(0, question);
    if (question != std::string::npos) request.query = raw.target.substr(question + 1);
    for (const auto& [name, value] : raw.headers) {
      if (!is_connection_note(name)) request.headers.emplace(lower_ascii(name), value);
    }
    for (const auto& [name, value] : raw.params) request.params.emplace(name, value);
    request.body = raw.body;
    request.body_size = request.body.size();

    FakeReply reply = answer(request);
    // The delay is waited out with no lock held by this thread beforehand, so other requests are
    // answered meanwhile. If the fake stops first, the client gets 503 in place of the scripted
    // reply.
    if (reply.delay.count() > 0 && !wait(reply.delay)) {
      res.status = 503;
      return;
    }
    res.status = reply.status;
    for (const auto& [name, value] : reply.headers) res.set_header(name, value);
    if (reply.cut_at) {
      // httplib calls the provider after this function has returned and reply is gone, so the
      // provider shares ownership of the body.
      auto body = std::make_shared<std::string>(std::move(reply.body));
      const std::size_t cut = std::min(*reply.cut_at, body->size());
      // The full size is announced, but the provider stops at the cut. For "0123456789" cut after
      // 4, the head says 10 bytes, the first call writes 4, and the next, at offset 4, returns
      // false, which makes httplib drop the connection. A cut at or past the end sends the body
      // whole.
      res.set_content_provider(body->size(), reply.content_type,
                               [body, cut](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                 if (offset >= cut) return false;
                                 sink.write(body->data() + offset, std::min(length, cut - offset));
                                 return true;
                               });
      return;
    }
    if (!reply.body.empty()) res.set_content(reply.body, reply.content_type);
  }
};

bool FakeRequest::has_header(std::string_view name) const { return headers.contains(lower_ascii(name)); }

std::string FakeRequest::header(std::string_view name) const {
  const auto found = headers.find(lower_ascii(name));
  return found == headers.end() ? std::string() : found->second;
}

std::optional<std::string> FakeRequest::param(std::string_view name) const {
  const auto found = params.find(std::string(name));
  if (found == params.end()) return std::nullopt;
  return found->second;
}

// Parses without exceptions, so callers must test the result, for example with is_object(), before
// reading from it.
nlohmann::json FakeRequest::json() const { return nlohmann::json::parse(body, nullptr, false); }

// dump() throws when a string in the value is not valid UTF-8.
FakeReply FakeReply::json(int status, const nlohmann::json& value) {
  FakeReply reply;
  reply.status = status;
  reply.body = value.dump();
  return reply;
}

FakeReply FakeReply::text(int status, std::string body, std::string content_type) {
  FakeReply reply;
  reply.status = status;
  reply.body = std::move(body);
  reply.content_type = std::move(content_type);
  return reply;
}

FakeReply FakeReply::empty(int status) {
  FakeReply reply;
  reply.status = status;
  return reply;
}

FakeReply FakeReply::sized(int status, std::size_t size, std::string content_type) {
  static constexpr std::string_view kPattern = "0123456789abcdefghijklmnopqrstuvwxyz";
  FakeReply reply;
  reply.status = status;
  reply.content_type = std::move(content_type);
  reply.body.reserve(size);
  // The pattern has 36 characters, so a size of 40 gives it once and then "0123".
  for (std::size_t i = 0; i < size; ++i) reply.body += kPattern[i % kPattern.size()];
  return reply;
}

// Returns this same reply for chaining. On a temporary, as in
// FakeReply::json(...).with_delay(...), the result must be copied or passed on within the same
// expression.
FakeReply& FakeReply::with_header(std::string name, std::string value) {
  headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

FakeReply& FakeReply::with_delay(std::chrono::milliseconds wait) {
  delay = wait;
  return *this;
}

FakeReply& FakeReply::cut_after(std::size_t bytes) {
  cut_at = bytes;
  return *this;
}

FakeService::FakeService(int port) : state_(std::make_shared<State>()) {
  // Captures a plain pointer on purpose: the server is a member of State, so a shared pointer here
  // would form a cycle and State would never be freed.
  const httplib::Server::Handler serve = [state = state_.get()](const httplib::Request& req,
                                                                 httplib::Response& res) { state->serve(req, res); };
  // Matches line breaks as well, which "." does not, so a path with an encoded newline still
  // reaches serve.
  const std::string any_path = R"([\s\S]*)";
  auto& server = state_->server;
  // Head and body go out in separate writes; without this each reply waits on a delayed ACK.
  server.set_tcp_nodelay(true);
  server.Get(any_path, serve);
  server.Post(any_path, serve);
  server.Put(any_path, serve);
  server.Patch(any_path, serve);
  server.Delete(any_path, serve);
  server.Options(any_path, serve);
  // Both ways end in -1 when binding fails, which the next check turns into an exception before
  // any thread exists.
  state_->port = port == 0 ? state_->server.bind_to_any_port("127.0.0.1")
                           : (state_->server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (state_->port <= 0) throw std::runtime_error("fake service: could not bind a loopback port");
  // The port is already bound here, so the number is known before the thread runs.
  state_->thread = std::thread([state = state_] { state->server.listen_after_bind(); });
  // stop() before the accept loop started would be lost and the thread would never end, so a
  // server that does not start is a loud failure here, never a hang in the destructor later.
  const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
  while (!state_->server.is_running()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      // The thread keeps its own share of the state, so it may outlive this object safely.
      state_->thread.detach();
      throw std::runtime_error("fake service: the server did not start within 30 s");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// The order matters: the server thread ends after its running requests do, so a reply with a long
// delay would hold up join() unless it is woken first. Setting the flag under the mutex keeps a
// waiter from missing the notification between its test and its sleep.
FakeService::~FakeService() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->stopping_changed.notify_all();
  state_->server.stop();
  if (state_->thread.joinable()) state_->thread.join();
}

int FakeService::port() const { return state_->port; }

std::string FakeService::base_url() const { return "http://127.0.0.1:" + std::to_string(state_->port); }

void FakeService::script(std::string method, std::string path, FakeReply reply) {
  script_sequence(std::move(method), std::move(path), {std::move(reply)});
}

// Compares the path as it was scripted, so removing "/x" leaves a route scripted as "/x?a=1" in
// place.
void FakeService::unscript(std::string_view method, std::string_view path) {
  std::lock_guard lock(state_->mutex);
  std::erase_if(state_->scripted, [&](const ScriptedRoute& r) { return r.method == method && r.path == path; });
}

void FakeService::script_sequence(std::string method, std::string path, std::vector<FakeReply> replies) {
  // An empty list would make replies.size() - 1 wrap around in answer().
  if (replies.empty()) throw std::invalid_argument("fake service: a scripted route needs a reply");
  std::lock_guard lock(state_->mutex);
  auto& routes = state_->scripted;
  // Replacing a route restarts its sequence at the first reply and puts it last in the list, where
  // the search begins. The erase has to come before the moves below, since it reads method and
  // path.
  std::erase_if(routes, [&](const ScriptedRoute& r) { return r.method == method && r.path == path; });
  routes.push_back(ScriptedRoute{std::move(method), std::move(path), std::move(replies), 0});
}

void FakeService::on(std::string method, std::string path_pattern, FakeHandler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handlers.push_back(HandlerRoute{std::move(method), std::move(path_pattern), std::move(handler)});
}

std::vector<FakeRequest> FakeService::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->seen;
}

// Uses the same matching as scripted routes: a path without "?" collects the requests with any
// query.
std::vector<FakeRequest> FakeService::requests_to(std::string_view method, std::string_view path) const {
  std::lock_guard lock(state_->mutex);
  std::vector<FakeRequest> out;
  for (const auto& request : state_->seen) {
    if (route_matches(method, path, request)) out.push_back(request);
  }
  return out;
}

// Empties the log alone; sequences go on from the reply they had reached.
void FakeService::clear_requests() {
  std::lock_guard lock(state_->mutex);
  state_->seen.clear();
}

}  // namespace tavlin::testing
