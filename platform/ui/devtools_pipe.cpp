/*
 * Exchanges JSON messages, each ended by a zero byte, over two pipe ends. A call registers a
 * promise under a fresh id, writes its message and waits; one reader thread matches replies to ids
 * and passes messages without an id to the event handler. The state is shared with that thread, so
 * it can outlive the pipe object until the reader has ended. When reading ends, waiting calls fail
 * and the closed handler is told, unless the owner has gone.
 */
#include "platform/ui/devtools_pipe.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <future>
#include <map>

#include "base/guarded.h"
#include "base/unique_fd.h"
#include "platform/system/bounded_json.h"
#include "platform/system/thread_start.h"

namespace tavlin::platform {

using Json = nlohmann::json;
using Reply = std::expected<Json, std::string>;

struct DevToolsPipe::State {
  UniqueFd to_browser;
  UniqueFd from_browser;
  UniqueFd wake;  // tells the reader to end
  EventHandler on_event;
  ClosedHandler on_closed;
  // The int is unused; only the lock matters, keeping messages from different threads whole.
  Guarded<int> writer{"devtools writer", 0};
  Guarded<std::map<long long, std::promise<Reply>>> pending{"devtools calls"};
  Guarded<bool> handlers_live{"devtools handlers", true};
  std::atomic<long long> next_id{1};
  std::atomic<bool> closed{false};
};

namespace {

using State = DevToolsPipe::State;

void dispatch(State& s, const std::string& text) {
  Json message = parse_json_bounded(text);
  if (!message.is_object()) return;
  if (auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
    std::optional<std::promise<Reply>> waiter;
    s.pending.with([&](auto& pending) {
      auto it = pending.find(id->get<long long>());
      if (it == pending.end()) return;
      waiter = std::move(it->second);
      pending.erase(it);
    });
    // Nobody waits any more when the call timed out and took its entry away.
    if (!waiter) return;
    if (auto error = message.find("error"); error != message.end())
      waiter->set_value(std::unexpected(error->value("message", std::string("the browser refused the call"))));
    else
      waiter->set_value(message.value("result", Json::object()));
    return;
  }
  DevToolsEvent event{message.value("method", std::string()), message.value("params", Json::object()),
                      message.value("sessionId", std::string())};
  // Held while the handler runs, so the destructor waits for it and no handler starts after that.
  // The handler runs on the reader thread: a call made from it would time out, as its reply could
  // not be read.
  auto live = s.handlers_live.lock();
  if (*live && s.on_event) s.on_event(event);
}

void end_pipe(State& s) {
  // Set before the waiters are failed. A call registers first and checks this flag second, so it
  // is either failed here or sees the flag itself.
  s.closed = true;
  s.pending.with([](auto& pending) {
    for (auto& [id, waiter] : pending) waiter.set_value(std::unexpected("the browser has gone"));
    pending.clear();
  });
  auto live = s.handlers_live.lock();
  if (*live && s.on_closed) s.on_closed();
}

// Until the browser closes its end or the owner goes.
void read_loop(State& s) {
  std::string buffer;
  for (;;) {
    pollfd fds[2] = {{s.from_browser.get(), POLLIN, 0}, {s.wake.get(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
    char chunk[65536];
    ssize_t n = ::read(s.from_browser.get(), chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    buffer.append(chunk, static_cast<std::size_t>(n));
    // A read may end inside a message: when it brings one whole message and half of the next, the
    // first is dispatched and the half stays in the buffer until its own zero byte comes.
    for (std::size_t end; (end = buffer.find('\0')) != std::string::npos; buffer.erase(0, end + 1))
      dispatch(s, buffer.substr(0, end));
  }
  end_pipe(s);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

DevToolsPipe::DevToolsPipe(int to_browser, int from_browser, EventHandler on_event, ClosedHandler on_closed)
    : state_(std::make_shared<State>()) {
  state_->to_browser.reset(to_browser);
  state_->from_browser.reset(from_browser);
  state_->wake.reset(eventfd(0, EFD_CLOEXEC));
  state_->on_event = std::move(on_event);
  state_->on_closed = std::move(on_closed);
  std::shared_ptr<State> state = state_;
  start_thread_or_die({"devtools-pipe"}, [state] { read_loop(*state); });
}

// Handlers are switched off before the reader is woken, or its ending would be reported as a
// closed browser.
DevToolsPipe::~DevToolsPipe() {
  *state_->handlers_live.lock() = false;
  std::uint64_t one = 1;
  if (::write(state_->wake.get(), &one, sizeof one) < 0) {
    // The reader then ends with the browser's end of the pipe instead.
  }
}

bool DevToolsPipe::closed() const { return state_->closed; }

Reply DevToolsPipe::call(const std::string& method, Json params, const std::string& session,
                         std::chrono::milliseconds timeout) {
  if (state_->closed) return std::unexpected("the browser has gone");
  long long id = state_->next_id++;
  Json message{{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (!session.empty()) message["sessionId"] = session;
  std::future<Reply> reply;
  // Registered before sending, as the reply may come before the write returns.
  state_->pending.with([&](auto& pending) { reply = pending[id].get_future(); });
  if (state_->closed) {  // the reader may have failed every waiter just before this one came
    state_->pending.with([&](auto& pending) { pending.erase(id); });
    return std::unexpected("the browser has gone");
  }
  bool sent = state_->writer.with([&](int&) {
    // Zero bytes inside strings are escaped by dump, so the added one can only be the end; invalid
    // UTF-8 is replaced instead of throwing.
    return write_all(state_->to_browser.get(), message.dump(-1, ' ', false, Json::error_handler_t::replace) + '\0');
  });
  if (sent && reply.wait_for(timeout) == std::future_status::ready) return reply.get();
  state_->pending.with([&](auto& pending) { pending.erase(id); });
  return std::unexpected(sent ? method + ": the browser did not answer" : "the browser has gone");
}

}  // namespace tavlin::platform
