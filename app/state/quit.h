// Quit: the process-wide quitting flag and folder-icon count, the exit timer that ends the process 5
// seconds after Quit whatever else happens, and the quit thread that waits up to 2 seconds for
// folder-icon work to drain and then asks the loop to exit with code 0.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "platform/loop/app_loop.h"

namespace tavlin::app {

// Set by finish_quit (and by the removal of the Explorer integration); never cleared.
std::atomic<bool>& quitting();
// Folder-icon jobs queued or in the worker's hands.
std::atomic<std::uint64_t>& folder_icon_jobs_pending();

struct QuitClock {
  std::function<std::chrono::steady_clock::time_point()> now;
  std::function<void(std::chrono::milliseconds)> sleep;
  // Ends the process; _exit(0) after flushing in the program.
  std::function<void(int code)> exit_process;
};
// The steady clock, real sleeps and platform::exit_now.
QuitClock real_quit_clock();

// Starts the exit timer thread, then the quit thread with a copy of the handle; returns at once.
void quit_app(const platform::AppHandle& app, const QuitClock& clock = real_quit_clock());
// Sleeps 5 seconds, then ends the process with code 0.
void run_exit_timer(const QuitClock& clock);
// Raises quitting, waits while folder-icon jobs are pending (at most until 2 whole seconds have
// passed, polling every 5 ms), then asks the loop to exit with code 0.
void finish_quit(platform::AppHandle app, const QuitClock& clock);

}  // namespace tavlin::app
