/*
 * One worker loops on a single job slot, job_, guarded by mutex_. An empty slot means idle, and
 * one condition variable signals both a new job and its end.
 */
#include "core/sync/read_ahead_thread.h"

#include <pthread.h>

#include <utility>

namespace tavlin::sync {

ReadAheadThread::ReadAheadThread() : thread_([this] { run(); }) {}

ReadAheadThread::~ReadAheadThread() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !job_; });
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAheadThread::start(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    job_ = std::move(job);
  }
  changed_.notify_all();
}

void ReadAheadThread::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !job_; });
}

void ReadAheadThread::run() {
  pthread_setname_np(pthread_self(), "upload-read");
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || job_; });
    if (!job_) return;
    lock.unlock();
    job_();
    lock.lock();
    // Emptied only after the job has run, because wait() and the destructor read an empty slot as
    // finished.
    job_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace tavlin::sync
