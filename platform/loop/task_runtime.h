// Work off the loop thread: a few runtime workers for short tasks, and a blocking pool that grows to
// a cap and then queues, for work that waits on a disk, a service or a person. A "task+pool" command
// goes straight to the pool with its reply, so it never holds a runtime worker while it waits.
//
// A task that throws PoisonedLock ends the process (fatal); any other exception is handed to the
// task's failure callback as text (a command rejects its call with it), or written to standard error
// when the task has none, and the worker goes on.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace tavlin::platform {

using Task = std::function<void()>;
using TaskFailure = std::function<void(const std::string& text)>;

struct RuntimeOptions {
  std::size_t workers = 4;
  std::size_t blocking_cap = 64;
};

class TaskRuntime {
 public:
  explicit TaskRuntime(RuntimeOptions options = {});
  // Workers finish the task in hand and end; queued tasks are dropped. Threads are never joined.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Runs the task on a runtime worker, in the order posted per worker queue.
  void spawn(Task task, TaskFailure on_failure = {});
  // Runs the task on the blocking pool: on an idle pool thread, on a new one while fewer than the
  // cap exist, else queued for the next free one.
  void spawn_blocking(Task task, TaskFailure on_failure = {});

  // Threads of the pool started so far (for tests of the cap).
  std::size_t blocking_threads() const;

  struct Queue;

 private:
  std::shared_ptr<Queue> workers_;
  std::shared_ptr<Queue> pool_;
};

// Runs a task the way every worker does: a PoisonedLock is fatal, another exception goes to
// on_failure (or standard error). The loop thread runs its tasks through it too.
void run_task(const Task& task, const TaskFailure& on_failure) noexcept;

}  // namespace tavlin::platform
