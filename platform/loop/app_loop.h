// The application loop: a task queue run on the main thread, the run events, values registered by
// type, the event sink of the pages, the window host and the task runtime. One loop per process,
// shared as an AppHandle; every member may be called from any thread.
//
// Run events: Ready once, after the set-up step and before any window; ExitRequested with or without
// a code (the handler may refuse one without a code); Exit as the loop ends. run() returns the exit
// code; exit_after_run() then ends the process without joining any thread.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/guarded.h"
#include "platform/loop/event_sink.h"
#include "platform/loop/task_runtime.h"
#include "platform/loop/window_host.h"

namespace tavlin::platform {

class AppLoop;
using AppHandle = std::shared_ptr<AppLoop>;

struct RunReady {};
struct ExitRequested {
  std::optional<int> code;  // none: the last window closed
  // Keeps the loop running; has no effect on a request that carries a code.
  void refuse() { refused = true; }
  bool refused = false;
};
struct RunExit {
  int code = 0;
};
using RunEvent = std::variant<RunReady, ExitRequested, RunExit>;

using SetupStep = std::function<std::expected<void, std::string>(const AppHandle&)>;
using RunEventHandler = std::function<void(const AppHandle&, RunEvent&)>;

class AppLoop : public std::enable_shared_from_this<AppLoop> {
 public:
  static AppHandle create(RuntimeOptions runtime = {});

  // Runs the loop on the calling thread (the main thread) until an exit request goes through, and
  // returns its code. The set-up step runs first; its failure is fatal.
  int run(const SetupStep& setup, const RunEventHandler& on_event);
  // Posts a task to the loop thread. Tasks run in the order posted. After the loop has ended they
  // are dropped.
  void post(Task task, TaskFailure on_failure = {});
  // Asks the loop to end. A request with a code after the loop has ended ends the process at once.
  void request_exit(std::optional<int> code);
  bool is_loop_thread() const;
  bool running() const;

  // Registers the value under its type T; false (and nothing changes) when T is registered already.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    return register_value(std::type_index(typeid(T)), std::move(value));
  }
  // The value registered under T, or none before its registration.
  template <class T>
  std::shared_ptr<T> try_get() {
    return std::static_pointer_cast<T>(find_value(std::type_index(typeid(T))));
  }

  // Sends an event to the pages; dropped while no sink is set.
  void emit(const std::string& event, const nlohmann::json& payload);
  void set_event_sink(std::shared_ptr<EventSink> sink);

  // The host of the windows. Setting one subscribes the loop to its user closes.
  void set_window_host(std::shared_ptr<WindowHost> host);
  // The host set, or none.
  std::shared_ptr<WindowHost> window_host();

  TaskRuntime& runtime() { return runtime_; }

  struct Queue;

 private:
  explicit AppLoop(RuntimeOptions runtime);
  bool register_value(std::type_index type, std::shared_ptr<void> value);
  std::shared_ptr<void> find_value(std::type_index type);
  bool handle_exit_request(const AppHandle& self, const RunEventHandler& on_event, std::optional<int> code,
                           int& exit_code);

  std::shared_ptr<Queue> queue_;
  Guarded<std::unordered_map<std::type_index, std::shared_ptr<void>>> values_{"registered values"};
  Guarded<std::shared_ptr<EventSink>> sink_{"event sink"};
  Guarded<std::shared_ptr<WindowHost>> host_{"window host"};
  TaskRuntime runtime_;
};

// Runs the loop and ends the process with its code (flushing the standard streams first).
[[noreturn]] void exit_after_run(const AppHandle& loop, const SetupStep& setup, const RunEventHandler& on_event);

}  // namespace tavlin::platform
