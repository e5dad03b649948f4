// One helper thread that runs one job at a time beside its caller, started once for a whole run of
// jobs (an upload's parts) rather than once a job.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tavlin::sync {

class ReadAheadThread {
 public:
  ReadAheadThread();
  // Waits for the job in hand, then ends the thread.
  ~ReadAheadThread();
  ReadAheadThread(const ReadAheadThread&) = delete;
  ReadAheadThread& operator=(const ReadAheadThread&) = delete;

  // Hands the thread a job; the one before must have been waited for.
  void start(std::function<void()> job);
  // Returns once the job in hand, if any, has run.
  void wait();

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace tavlin::sync
