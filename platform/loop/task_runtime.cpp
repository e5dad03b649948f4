/*
 * Runs tasks from two queues of one kind, the first served by a fixed set of workers, the second
 * by a pool that grows on demand. Posting adds a job under the queue's mutex and wakes one thread,
 * which takes it from the front and runs it with the mutex released, so a running task doesn't
 * hold up posting. Threads share ownership of their queue, so it outlives the runtime object while
 * a task is still running.
 */
#include "platform/loop/task_runtime.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "base/guarded.h"
#include "base/output_line.h"
#include "platform/system/process_exit.h"
#include "platform/system/thread_start.h"

namespace tavlin::platform {

struct TaskRuntime::Queue {
  struct Job {
    Task task;
    TaskFailure on_failure;
  };
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Job> jobs;
  std::size_t threads = 0;
  std::size_t idle = 0;
  // Set for the pool only; the number of workers is fixed at the start.
  std::size_t cap = 0;
  bool stopped = false;
};

namespace {

using Queue = TaskRuntime::Queue;

void serve(const std::shared_ptr<Queue>& queue) {
  std::unique_lock held(queue->mutex);
  for (;;) {
    ++queue->idle;
    queue->ready.wait(held, [&] { return queue->stopped || !queue->jobs.empty(); });
    --queue->idle;
    if (queue->stopped) return;
    auto job = std::move(queue->jobs.front());
    queue->jobs.pop_front();
    held.unlock();
    run_task(job.task, job.on_failure);
    job = {};  // the task's captures go before the next wait
    held.lock();
  }
}

void start_server(const std::shared_ptr<Queue>& queue) {
  start_thread_or_die({"task-runner"}, [queue] { serve(queue); });
}

void stop(Queue& queue) {
  {
    std::lock_guard held(queue.mutex);
    // Set under the mutex, so a thread between its check and its sleep can't miss the wake-up that
    // follows.
    queue.stopped = true;
    queue.jobs.clear();
  }
  queue.ready.notify_all();
}

}  // namespace

void run_task(const Task& task, const TaskFailure& on_failure) noexcept {
  std::string failure;
  try {
    task();
    return;
  } catch (const PoisonedLock& poisoned) {
    fatal(poisoned.what());
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "an unknown error";
  }
  if (on_failure) {
    // An exception leaving this noexcept function would end the process, so the callback runs
    // guarded.
    run_guarded([&] { on_failure(failure); });
  } else {
    write_line(stderr, "runtime: a task failed: " + failure);
  }
}

TaskRuntime::TaskRuntime(RuntimeOptions options)
    : workers_(std::make_shared<Queue>()), pool_(std::make_shared<Queue>()) {
  // With a cap of 0 no pool thread could start and its jobs would wait forever.
  pool_->cap = options.blocking_cap == 0 ? 1 : options.blocking_cap;
  const std::size_t workers = options.workers == 0 ? 1 : options.workers;
  workers_->threads = workers;
  for (std::size_t i = 0; i < workers; ++i) start_server(workers_);
}

TaskRuntime::~TaskRuntime() {
  stop(*workers_);
  stop(*pool_);
}

void TaskRuntime::spawn(Task task, TaskFailure on_failure) {
  {
    std::lock_guard held(workers_->mutex);
    workers_->jobs.push_back({std::move(task), std::move(on_failure)});
  }
  workers_->ready.notify_one();
}

void TaskRuntime::spawn_blocking(Task task, TaskFailure on_failure) {
  bool grow = false;
  {
    std::lock_guard held(pool_->mutex);
    pool_->jobs.push_back({std::move(task), std::move(on_failure)});
    // A notified thread counts as idle until it wakes, so idle is compared with the queued jobs,
    // not with 0. With one idle thread, a first job gives 1 > 1 and no growth; a second before it
    // wakes gives 2 > 1 and a new thread.
    if (pool_->jobs.size() > pool_->idle && pool_->threads < pool_->cap) {
      // Counted before the thread exists and under the mutex, so callers at the same time can't
      // pass the cap together.
      ++pool_->threads;
      grow = true;
    }
  }
  if (grow) start_server(pool_);
  pool_->ready.notify_one();
}

std::size_t TaskRuntime::blocking_threads() const {
  std::lock_guard held(pool_->mutex);
  return pool_->threads;
}

}  // namespace tavlin::platform
