#include "platform/loop/app_loop.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/system/process_exit.h"
#include "platform/system/thread_start.h"

namespace tavlin::platform {

struct AppLoop::Queue {
  struct Job {
    Task task;
    TaskFailure on_failure;
  };
  struct Exit {
    std::optional<int> code;
  };
  enum class Phase { NotStarted, Running, Ended };

  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::variant<Job, Exit>> items;
  Phase phase = Phase::NotStarted;
  std::thread::id loop_thread;
};

AppHandle AppLoop::create(RuntimeOptions runtime) { return AppHandle(new AppLoop(runtime)); }

AppLoop::AppLoop(RuntimeOptions runtime) : queue_(std::make_shared<Queue>()), runtime_(runtime) {}

int AppLoop::run(const SetupStep& setup, const RunEventHandler& on_event) {
  const AppHandle self = shared_from_this();
  {
    std::lock_guard held(queue_->mutex);
    queue_->phase = Queue::Phase::Running;
    queue_->loop_thread = std::this_thread::get_id();
  }
  auto deliver = [&](RunEvent& event) {
    if (on_event) run_guarded([&] { on_event(self, event); });
  };
  if (setup) {
    run_guarded([&] {
      auto done = setup(self);
      if (!done) fatal("fatal: the set-up step failed: " + done.error());
    });
  }
  RunEvent ready = RunReady{};
  deliver(ready);

  int code = 0;
  for (;;) {
    std::unique_lock held(queue_->mutex);
    queue_->ready.wait(held, [&] { return !queue_->items.empty(); });
    auto item = std::move(queue_->items.front());
    queue_->items.pop_front();
    held.unlock();
    if (auto* job = std::get_if<Queue::Job>(&item)) {
      run_task(job->task, job->on_failure);
      continue;
    }
    const auto requested = std::get<Queue::Exit>(item).code;
    RunEvent event = ExitRequested{requested};
    deliver(event);
    if (!requested && std::get<ExitRequested>(event).refused) continue;
    code = requested.value_or(0);
    break;
  }
  {
    std::lock_guard held(queue_->mutex);
    queue_->phase = Queue::Phase::Ended;
    queue_->items.clear();
  }
  RunEvent ended = RunExit{code};
  deliver(ended);
  return code;
}

void AppLoop::post(Task task, TaskFailure on_failure) {
  {
    std::lock_guard held(queue_->mutex);
    if (queue_->phase == Queue::Phase::Ended) return;
    queue_->items.push_back(Queue::Job{std::move(task), std::move(on_failure)});
  }
  queue_->ready.notify_one();
}

void AppLoop::request_exit(std::optional<int> code) {
  {
    std::lock_guard held(queue_->mutex);
    if (queue_->phase != Queue::Phase::Ended) {
      queue_->items.push_back(Queue::Exit{code});
      queue_->ready.notify_one();
      return;
    }
  }
  // The loop is gone, so nothing can deliver the request: end the process with its code.
  if (code) exit_now(*code);
}

bool AppLoop::is_loop_thread() const {
  std::lock_guard held(queue_->mutex);
  return queue_->phase == Queue::Phase::Running && queue_->loop_thread == std::this_thread::get_id();
}

bool AppLoop::running() const {
  std::lock_guard held(queue_->mutex);
  return queue_->phase == Queue::Phase::Running;
}

bool AppLoop::register_value(std::type_index type, std::shared_ptr<void> value) {
  return values_.lock()->try_emplace(type, std::move(value)).second;
}

std::shared_ptr<void> AppLoop::find_value(std::type_index type) {
  auto values = values_.lock();
  auto found = values->find(type);
  return found == values->end() ? nullptr : found->second;
}

void AppLoop::emit(const std::string& event, const nlohmann::json& payload) {
  if (auto sink = sink_.copy()) sink->deliver(event, payload);
}

void AppLoop::set_event_sink(std::shared_ptr<EventSink> sink) { *sink_.lock() = std::move(sink); }

void AppLoop::set_window_host(std::shared_ptr<WindowHost> host) {
  std::weak_ptr<AppLoop> weak = weak_from_this();
  host->subscribe([weak](const WindowEvent& event) {
    if (event.kind != WindowEventKind::ClosedByUser || !event.last) return;
    if (auto loop = weak.lock()) loop->request_exit(std::nullopt);
  });
  *host_.lock() = std::move(host);
}

std::shared_ptr<WindowHost> AppLoop::window_host() { return host_.copy(); }

void exit_after_run(const AppHandle& loop, const SetupStep& setup, const RunEventHandler& on_event) {
  exit_now(loop->run(setup, on_event));
}

}  // namespace tavlin::platform
