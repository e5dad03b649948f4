#include "app/state/quit.h"

#include <thread>

#include "platform/system/process_exit.h"
#include "platform/system/thread_start.h"

namespace tavlin::app {

namespace {

constexpr auto kExitTimer = std::chrono::seconds(5);
constexpr auto kPoll = std::chrono::milliseconds(5);

// Process-wide because quitting is the process's own: the quit thread (and the removal of the Explorer
// integration, on the main thread) raise the flag and the folder-look worker thread reads it; whoever
// queues a folder-icon job raises the count and the worker lowers it. Both are trivially destructible,
// so threads may read them while the process ends.
constinit std::atomic<bool> quitting_flag{false};
constinit std::atomic<std::uint64_t> pending_jobs{0};

}  // namespace

std::atomic<bool>& quitting() { return quitting_flag; }

std::atomic<std::uint64_t>& folder_icon_jobs_pending() { return pending_jobs; }

QuitClock real_quit_clock() {
  return {
      [] { return std::chrono::steady_clock::now(); },
      [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
      [](int code) { platform::exit_now(code); },
  };
}

void run_exit_timer(const QuitClock& clock) {
  clock.sleep(std::chrono::duration_cast<std::chrono::milliseconds>(kExitTimer));
  clock.exit_process(0);
}

void finish_quit(platform::AppHandle app, const QuitClock& clock) {
  quitting().exchange(true);
  const auto started = clock.now();
  while (folder_icon_jobs_pending().load() != 0) {
    // Whole seconds elapsed above 1: the wait is over at 2 seconds.
    if (std::chrono::duration_cast<std::chrono::seconds>(clock.now() - started).count() > 1) break;
    clock.sleep(kPoll);
  }
  app->request_exit(0);
  app.reset();
}

void quit_app(const platform::AppHandle& app, const QuitClock& clock) {
  platform::start_thread_or_die({}, [clock] { run_exit_timer(clock); });
  platform::start_thread_or_die({}, [app, clock] { finish_quit(app, clock); });
}

}  // namespace tavlin::app
