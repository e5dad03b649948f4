// Starting Debian's Chromium for the program's windows: found in $TAVLIN_CHROMIUM or on PATH, with a
// private profile folder, the debugging protocol on a pipe, and nothing of the browser's own start-up
// work (first run, default browser, background networking, component updates, sync). The sandbox is
// left off only when running as root, where Chromium refuses to start with it.
#pragma once
#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/devtools_pipe.h"

namespace tavlin::platform {

enum class BrowserMode { App, Headless };

struct BrowserSetup {
  BrowserMode mode = BrowserMode::Headless;
  std::filesystem::path program;
  std::filesystem::path profile;
};

std::expected<std::filesystem::path, std::string> find_chromium();

// The arguments of a browser start: headless opens a blank page, app mode one empty app window.
std::vector<std::string> browser_arguments(const BrowserSetup& setup, bool as_root);

struct RunningBrowser {
  pid_t pid = -1;
  std::shared_ptr<DevToolsPipe> pipe;
};

// Starts the browser; `on_gone` runs once when its pipe closes.
std::expected<RunningBrowser, std::string> start_browser(const BrowserSetup& setup, DevToolsPipe::EventHandler on_event,
                                                         DevToolsPipe::ClosedHandler on_gone);

// A later app window of the running browser: the new process hands the address over and ends.
std::expected<void, std::string> open_app_window(const BrowserSetup& setup, const std::string& url);

// Ends the browser: a polite close over the pipe, then SIGTERM, then SIGKILL, waiting a few seconds.
void stop_browser(RunningBrowser& browser);

}  // namespace tavlin::platform
