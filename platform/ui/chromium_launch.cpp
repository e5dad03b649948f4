/*
 * Starts Chromium with its debugging pipe, hands further app windows to it, and ends it.
 * start_browser returns the pid and the pipe as one record, which stop_browser later needs to
 * close, reap and clear the process. open_app_window starts a second process without a pipe; the
 * shared profile folder is what leads it to the running browser, so both must get the same setup.
 */
#include "platform/ui/chromium_launch.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/system/child_process.h"

namespace tavlin::platform {

std::expected<std::filesystem::path, std::string> find_chromium() { return program_from("TAVLIN_CHROMIUM", "chromium"); }

std::vector<std::string> browser_arguments(const BrowserSetup& setup, bool as_root) {
  std::vector<std::string> args{"--user-data-dir=" + setup.profile.string(),
                                "--remote-debugging-pipe",
                                "--no-first-run",
                                "--no-default-browser-check",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                // The private profile keeps nothing worth the desktop keyring.
                                "--password-store=basic"};
  if (as_root) args.push_back("--no-sandbox");
  if (setup.mode == BrowserMode::Headless) {
    args.push_back("--headless=new");
    args.push_back("about:blank");
  } else {
    // An empty placeholder page: the window host finds this first window by its "data:" URL and
    // then navigates it.
    args.push_back("--app=data:text/html,");
  }
  return args;
}

std::expected<RunningBrowser, std::string> start_browser(const BrowserSetup& setup, DevToolsPipe::EventHandler on_event,
                                                         DevToolsPipe::ClosedHandler on_gone) {
  // A browser that ends while we write to its pipe must not end the program.
  signal(SIGPIPE, SIG_IGN);
  // A folder that exists already is no error here, so later starts reuse the profile.
  std::error_code ec;
  std::filesystem::create_directories(setup.profile, ec);
  if (ec) return std::unexpected("cannot make the browser profile " + setup.profile.string() + ": " + ec.message());
  auto child = spawn_with_pipes(setup.program, browser_arguments(setup, geteuid() == 0), false);
  if (!child) return std::unexpected(child.error());
  RunningBrowser browser;
  browser.pid = child->pid;
  browser.pipe = std::make_shared<DevToolsPipe>(child->to_child, child->from_child, std::move(on_event), std::move(on_gone));
  return browser;
}

std::expected<void, std::string> open_app_window(const BrowserSetup& setup, const std::string& url) {
  std::vector<std::string> args{"--user-data-dir=" + setup.profile.string(), "--no-first-run",
                                "--no-default-browser-check", "--app=" + url};
  if (geteuid() == 0) args.push_back("--no-sandbox");
  return spawn_detached(setup.program, args);
}

namespace {
// Polls every 20 ms and reaps the child when it has ended. A waitpid error also counts as ended,
// for example when there is no such child left to wait for.
bool ended_within(pid_t pid, std::chrono::milliseconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (std::chrono::steady_clock::now() < until) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || r < 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}
}  // namespace

void stop_browser(RunningBrowser& browser) {
  // Makes a second call harmless, and keeps the -1 of an empty record away from kill, where it
  // would address every process the program may signal.
  if (browser.pid <= 0) return;
  if (browser.pipe && !browser.pipe->closed()) {
    auto closed = browser.pipe->call("Browser.close", nlohmann::json::object(), {}, std::chrono::seconds(2));
    (void)closed;  // a browser that does not answer is ended by signal below
  }
  // Each stage runs only when the one before did not end the process. The worst case is about 9 s:
  // 2 for the call, then waits of 3, 2 and 2.
  if (!ended_within(browser.pid, std::chrono::seconds(3))) {
    kill(browser.pid, SIGTERM);
    if (!ended_within(browser.pid, std::chrono::seconds(2))) {
      kill(browser.pid, SIGKILL);
      ended_within(browser.pid, std::chrono::seconds(2));
    }
  }
  browser.pipe.reset();
  browser.pid = -1;
}

}  // namespace tavlin::platform
