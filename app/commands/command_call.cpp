/*
 * Gives a command handler its framework values and page arguments, and sends its answer. Each
 * reader that fails rejects the call itself before it returns nothing, so the handler must then
 * return without answering, or the call would get a second answer. The framework values are looked
 * up in the loop anew on each request.
 */
#include "app/commands/command_call.h"

namespace tavlin::app {

// Gives an empty handle once the loop has been destroyed, since the table holds it only weakly.
platform::AppHandle CommandCall::app() { return shared_->app.lock(); }

std::optional<std::string> CommandCall::window() {
  // The host names the calling window; a call without one did not come from a plain window's page.
  if (call_.window_label.empty()) {
    reject(name() + ": the calling page is not a window of its own");
    return std::nullopt;
  }
  return call_.window_label;
}

// A loop that is gone and a state not yet registered end in the same rejection.
std::shared_ptr<AppState> CommandCall::state() {
  auto loop = app();
  auto state = loop ? loop->try_get<AppState>() : nullptr;
  if (!state) reject(not_ready_text(name(), "state"));
  return state;
}

std::shared_ptr<Engine> CommandCall::engine() {
  auto loop = app();
  auto engine = loop ? loop->try_get<Engine>() : nullptr;
  if (!engine) reject(not_ready_text(name(), "engine"));
  return engine;
}

// Every argument reader passes through here, which is what ties a failed read to exactly one
// rejection.
template <class T>
std::optional<T> CommandCall::accept(ArgResult<T> read) {
  if (!read) {
    reject(read.error());
    return std::nullopt;
  }
  return std::move(*read);
}

std::optional<std::string> CommandCall::text(const char* key) { return accept(read_text(name(), call_.args, key)); }

// The outer optional is empty when the call was rejected, the inner one when the page gave no
// value; a handler must test the outer one first.
std::optional<std::optional<std::string>> CommandCall::optional_text(const char* key) {
  return accept(read_optional_text(name(), call_.args, key));
}

std::optional<double> CommandCall::number(const char* key) { return accept(read_number(name(), call_.args, key)); }

std::optional<bool> CommandCall::boolean(const char* key) { return accept(read_boolean(name(), call_.args, key)); }

void CommandCall::answer(const Reply& reply) {
  if (reply) {
    resolve(*reply);
  } else {
    reject(reply.error());
  }
}

// Success without a value reaches the page as JSON null.
void CommandCall::answer(const std::expected<void, std::string>& done) {
  if (done) {
    resolve(nullptr);
  } else {
    reject(done.error());
  }
}

void CommandCall::reject_unavailable() { reject(unavailable_text(name())); }

std::string CommandCall::abnormal_end_text(const std::string& what) const {
  return name() + ": the work ended abnormally: " + what;
}

}  // namespace tavlin::app
