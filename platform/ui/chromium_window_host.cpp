/*
 * Shows the program's windows as Chromium windows and steers them over the debugging pipe. create
 * reserves the label, gets a running browser, opens a target for the page, and then sets size and
 * frame. Later operations look the window up by label, copy its record, and send their commands
 * without holding the window list's lock. Events from the pipe's reader remove records when
 * targets or the browser go, so a record can disappear between any two steps.
 */
#include "platform/ui/chromium_window_host.h"

#include <cmath>
#include <thread>

#include "base/guarded.h"
#include "platform/ui/x11_window_frames.h"

namespace tavlin::platform {

using Json = nlohmann::json;
using namespace std::chrono_literals;

// A record with an empty target is a reservation: its label is taken, but the window is not open
// yet. Page commands go to the session, bounds commands to browser_window, and ui_id ties the
// record to its page in the UiHost.
struct ChromiumWindowHost::OpenWindow {
  WindowInfo info;
  std::string ui_id;
  std::string target;
  std::string session;
  long long browser_window = 0;
  bool closing = false;  // closed by the program, not to be reported as the user's close
  bool first_of_browser = false;  // the browser's start-up window, led to its page
  WindowFrame frame;
  std::optional<X11WindowId> x11;
  // Physical pixels per logical one, read from the page when the frame is applied; it stays 1.0 if
  // the page gives no number.
  double scale = 1.0;
};

namespace {

using OpenWindow = ChromiumWindowHost::OpenWindow;

// What one operation needs of a window, copied out so that no lock is held across a call.
struct Handle {
  // Shared ownership keeps the pipe object alive during a call, even if the host replaces its
  // browser meanwhile.
  std::shared_ptr<DevToolsPipe> pipe;
  OpenWindow window;
};

std::string error_of(const std::expected<Json, std::string>& r) { return r ? std::string() : r.error(); }

}  // namespace

// setup and ui are assigned once in create_host and not replaced afterwards, so only the browser
// and the window list sit behind locks.
struct ChromiumWindowHost::State {
  BrowserSetup setup;
  std::shared_ptr<UiHost> ui;
  Guarded<RunningBrowser> browser{"chromium browser"};
  Guarded<std::vector<OpenWindow>> windows{"chromium windows"};
};

namespace {

using State = ChromiumWindowHost::State;

std::expected<Handle, std::string> handle_of(State& s, const std::string& label) {
  // The browser's lock ends with this statement, before the window list is locked, so the two are
  // not held together here.
  std::shared_ptr<DevToolsPipe> pipe = s.browser.lock()->pipe;
  auto windows = s.windows.lock();
  // Closing windows are passed over, because a new window may already use the label of one that
  // still waits for its end.
  auto it = std::ranges::find_if(*windows, [&](const OpenWindow& w) { return w.info.label == label && !w.closing; });
  if (it == windows->end() || it->target.empty()) return std::unexpected("no window " + label);
  if (!pipe || pipe->closed()) return std::unexpected("the browser has gone");
  return Handle{pipe, *it};
}

WindowResult as_result(const std::expected<Json, std::string>& r) {
  if (r) return {};
  return std::unexpected(r.error());
}

// Polls the browser's targets until a page whose URL begins with the prefix shows up.
std::expected<std::string, std::string> wait_for_page(DevToolsPipe& pipe, const std::string& url_prefix) {
  // A failed call ends the wait at once; a page that merely has not appeared is asked for every 50
  // ms, for up to 15 s.
  auto until = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < until) {
    auto targets = pipe.call("Target.getTargets");
    if (!targets) return std::unexpected(targets.error());
    for (const Json& t : targets->value("targetInfos", Json::array()))
      if (t.value("type", "") == "page" && t.value("url", "").starts_with(url_prefix))
        return t.value("targetId", "");
    std::this_thread::sleep_for(50ms);
  }
  return std::unexpected("the browser opened no window for " + url_prefix);
}

WindowResult set_contents_size(const Handle& h, LogicalSize size) {
  // The protocol takes whole numbers here, so fractions are rounded to the nearest one, 360.5 to
  // 361.
  Json width = std::lround(size.width), height = std::lround(size.height);
  auto r = h.pipe->call("Browser.setContentsSize", {{"windowId", h.window.browser_window}, {"width", width}, {"height", height}});
  return as_result(r);
}

// X11 sizes are in device pixels: 360 by 420 at a scale of 1.5 becomes 540 by 630.
PixelSize physical(LogicalSize size, double scale) {
  return {static_cast<std::int32_t>(std::lround(size.width * scale)),
          static_cast<std::int32_t>(std::lround(size.height * scale))};
}

X11Frame x11_frame(const OpenWindow& w, LogicalSize inner) {
  // The X11 frame says whether to skip the taskbar, so in_taskbar is turned round. The inner size
  // becomes a limit only for a window that cannot be resized.
  X11Frame f{w.frame.decorated, w.frame.always_on_top, !w.frame.in_taskbar, std::nullopt, std::nullopt};
  if (!w.frame.resizable) f.fixed_size = physical(inner, w.scale);
  if (w.frame.min_size) f.min_size = physical(*w.frame.min_size, w.scale);
  return f;
}

// An app window's WM_CLASS instance is made from the address it was opened on: the start-up
// window's from its empty data: page, a later one's from its page address, which holds its id.
bool is_x11_window_of(const OpenWindow& w, std::string_view instance) {
  // The underscores stand for the slashes around the id in the page's path. Matching both of them
  // keeps an id "k3" from being found in the window of "k31".
  if (w.first_of_browser) return instance.starts_with("text_html");
  return instance.find("_w_" + w.ui_id + "_") != std::string_view::npos;
}

}  // namespace

std::expected<std::shared_ptr<ChromiumWindowHost>, std::string> ChromiumWindowHost::create_host(
    BrowserMode mode, std::filesystem::path profile, std::shared_ptr<UiHost> ui) {
  // Only the program is looked up here; the browser itself starts with the first window.
  auto program = find_chromium();
  if (!program) return std::unexpected(program.error());
  std::shared_ptr<ChromiumWindowHost> host(new ChromiumWindowHost());
  host->state_ = std::make_shared<State>();
  host->state_->setup = {mode, *program, std::move(profile)};
  host->state_->ui = std::move(ui);
  return host;
}

ChromiumWindowHost::~ChromiumWindowHost() {
  // The record is swapped out under the lock and stopped after the lock is released. This happens
  // in the destructor's body, while state_ still exists for handlers that run as the pipe closes.
  RunningBrowser browser;
  std::swap(browser, *state_->browser.lock());
  stop_browser(browser);
}

// A window that is still being opened is found too, since its reservation already carries the
// label, page and title.
std::optional<WindowInfo> ChromiumWindowHost::find(const std::string& label) {
  auto windows = state_->windows.lock();
  auto it = std::ranges::find_if(*windows, [&](const OpenWindow& w) { return w.info.label == label && !w.closing; });
  if (it == windows->end()) return std::nullopt;
  return it->info;
}

namespace {

// The window whose target is gone: dropped, and returned when the user (not the program) closed it.
std::optional<std::pair<OpenWindow, bool>> drop_target(State& s, const std::string& target) {
  auto windows = s.windows.lock();
  // An unknown target gives none, so a second notice about the same window has no effect.
  auto it = std::ranges::find_if(*windows, [&](const OpenWindow& w) { return w.target == target; });
  if (it == windows->end()) return std::nullopt;
  // The record is erased before the others are checked, so the flag tells whether an open window
  // is left. With one closing window remaining it is true; a reservation still counts as open and
  // makes it false.
  OpenWindow gone = *it;
  windows->erase(it);
  // A window the program closed may still wait for its end; it is not open any more.
  bool last = std::ranges::all_of(*windows, [](const OpenWindow& w) { return w.closing; });
  return std::pair{gone, last};
}

}  // namespace

// Runs for closes by the user and by the program alike: the page is released in both cases, but
// only the user's close is reported. The window list is unlocked by then, so a receiver of the
// report can call the host again.
void ChromiumWindowHost::on_target_gone(const std::string& target) {
  auto gone = drop_target(*state_, target);
  if (!gone) return;
  state_->ui->close_window(gone->first.ui_id);
  if (!gone->first.closing) report({gone->first.info.label, WindowEventKind::ClosedByUser, gone->second});
}

void ChromiumWindowHost::on_browser_gone() {
  // The targets are gathered from a copy first, because on_target_gone locks the list and erases
  // from it. With three open windows, the reports carry the last-window flag as false, false and
  // true.
  std::vector<std::string> targets;
  for (const OpenWindow& w : state_->windows.copy()) targets.push_back(w.target);
  for (const std::string& t : targets) on_target_gone(t);
}

// Returns the running browser's pipe or starts a browser. fresh becomes true only after a
// successful start, and tells the caller that an unused start-up window is waiting in app mode.
std::expected<std::shared_ptr<DevToolsPipe>, std::string> ChromiumWindowHost::browser_pipe(bool& fresh) {
  // Held across the start on purpose: two windows opened at once must not start two browsers on one
  // profile. The pipe's handlers never take this lock.
  auto browser = state_->browser.lock();
  fresh = false;
  if (browser->pipe && !browser->pipe->closed()) return browser->pipe;
  stop_browser(*browser);  // reaps a browser that ended with its last window
  // Handlers run on the pipe's reader; the pipe is torn down before this host goes.
  auto started = start_browser(
      state_->setup,
      [this](const DevToolsEvent& e) {
        if (e.method == "Target.targetDestroyed") on_target_gone(e.params.value("targetId", ""));
      },
      [this] { on_browser_gone(); });
  if (!started) return std::unexpected(started.error());
  *browser = std::move(*started);
  // The browser sends targetDestroyed events only after this call; without it, a window the user
  // closes would stay in the list while other windows keep the browser running.
  auto discover = browser->pipe->call("Target.setDiscoverTargets", {{"discover", true}});
  if (!discover) return std::unexpected(discover.error());
  fresh = true;
  return browser->pipe;
}

// There are three ways to a target: headless mode creates it over the pipe, a running app-mode
// browser gets the address from a second process, and a fresh one has its start-up window led to
// the page. Each returns the target id that the record is later found by.
std::expected<std::string, std::string> ChromiumWindowHost::open_target(DevToolsPipe& pipe, bool fresh,
                                                                         const std::string& ui_id,
                                                                         const WindowSpec& spec) {
  const std::string boot = state_->ui->boot_address(ui_id);
  if (state_->setup.mode == BrowserMode::Headless) {
    auto created = pipe.call("Target.createTarget", {{"url", boot}, {"newWindow", true},
                                                     {"width", std::lround(spec.inner_size.width)},
                                                     {"height", std::lround(spec.inner_size.height)}});
    if (!created) return std::unexpected(created.error());
    return created->value("targetId", "");
  }
  if (!fresh) {
    // The browser holds the cookie already: the new window goes straight to its page.
    auto handed = open_app_window(state_->setup, state_->ui->page_url(ui_id));
    if (!handed) return std::unexpected(handed.error());
    // The new process returns no target id, so the window is recognised by its page address. The
    // closing slash makes the whole id match, not just its beginning.
    return wait_for_page(pipe, state_->ui->origin() + "/w/" + ui_id + "/");
  }
  auto first = wait_for_page(pipe, "data:");
  if (!first) return first;
  // Page.navigate is a page command and needs a session. This session serves the navigation alone;
  // open_window attaches again for the one it keeps.
  auto attached = pipe.call("Target.attachToTarget", {{"targetId", *first}, {"flatten", true}});
  if (!attached) return std::unexpected(attached.error());
  auto navigated = pipe.call("Page.navigate", {{"url", boot}}, attached->value("sessionId", ""));
  if (!navigated) return std::unexpected(navigated.error());
  return first;
}

WindowResult ChromiumWindowHost::create(const WindowSpec& spec) {
  {
    // The check and the reservation share one lock, so of two calls with the same label at the
    // same time, one is refused although neither window is open yet.
    auto windows = state_->windows.lock();
    if (std::ranges::any_of(*windows, [&](const OpenWindow& w) { return w.info.label == spec.label && !w.closing; }))
      return std::unexpected("a window " + spec.label + " is open already");
    OpenWindow opening;
    opening.info = {spec.label, spec.page, spec.title};
    windows->push_back(opening);
  }
  auto opened = open_window(spec);
  if (!opened) {
    state_->windows.with([&](auto& windows) {
      // The empty target singles out the reservation; an older window with this label that is
      // still closing has a target and keeps its record.
      std::erase_if(windows, [&](const OpenWindow& w) { return w.info.label == spec.label && w.target.empty(); });
    });
    return std::unexpected(opened.error());
  }
  // The finished record takes the reservation's place, and from here on handle_of can find the
  // window.
  state_->windows.with([&](auto& windows) {
    for (OpenWindow& w : windows)
      if (w.info.label == spec.label && w.target.empty()) w = *opened;
  });
  // The window may be gone again by now, in which case there is nothing left to size and create
  // still succeeds.
  if (auto h = handle_of(*state_, spec.label)) {
    if (auto sized = set_contents_size(*h, spec.inner_size); !sized) return sized;
    if (state_->setup.mode == BrowserMode::App) apply_frame(h->window, spec.inner_size);
  }
  return {};
}

// Only where the windows are on an X display; elsewhere they keep the browser's own frame. The wait
// is short: a browser drawing on Wayland while an X display is there makes no X window to find.
void ChromiumWindowHost::apply_frame(OpenWindow window, LogicalSize inner) {
  // Just the pid is copied under the lock, so the wait of up to 2 s does not hold up other users
  // of the browser record.
  const pid_t browser = state_->browser.lock()->pid;
  window.x11 = find_x11_window(
      browser, [&](std::string_view instance) { return is_x11_window_of(window, instance); }, 2s);
  if (!window.x11) return;
  if (auto ratio = evaluate(window.info.label, "devicePixelRatio"); ratio && ratio->is_number()) window.scale = *ratio;
  apply_x11_frame(*window.x11, x11_frame(window, inner));
  // The X window and the scale are stored so that set_inner_size can write the limits again later.
  // The record is matched by target, because a label can pass to another window.
  state_->windows.with([&](auto& windows) {
    for (OpenWindow& w : windows)
      if (w.target == window.target) w = window;
  });
}

std::expected<ChromiumWindowHost::OpenWindow, std::string> ChromiumWindowHost::open_window(const WindowSpec& spec) {
  bool fresh = false;
  auto pipe = browser_pipe(fresh);
  if (!pipe) return std::unexpected(pipe.error());
  OpenWindow w;
  w.info = {spec.label, spec.page, spec.title};
  // The page is registered before the browser is sent to it, since its address is made from this
  // id. If no target opens, the registration is taken back.
  w.ui_id = state_->ui->open_window(spec.label, spec.page);
  w.first_of_browser = fresh;
  w.frame = spec.frame;
  auto target = open_target(**pipe, fresh, w.ui_id, spec);
  if (!target) {
    state_->ui->close_window(w.ui_id);
    return std::unexpected(target.error());
  }
  w.target = *target;
  // With flatten, the session's commands and replies travel over the same pipe, marked by the
  // session id.
  auto attached = (*pipe)->call("Target.attachToTarget", {{"targetId", w.target}, {"flatten", true}});
  auto window = (*pipe)->call("Browser.getWindowForTarget", {{"targetId", w.target}});
  if (!attached || !window) return std::unexpected(attached ? error_of(window) : attached.error());
  w.session = attached->value("sessionId", "");
  w.browser_window = window->value("windowId", 0LL);
  if (spec.background) {
    // The protocol wants alpha from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2. The call's
    // result is not looked at, so a refused colour does not fail the window.
    const Rgba& c = *spec.background;
    Json colour{{"r", c.red}, {"g", c.green}, {"b", c.blue}, {"a", c.alpha / 255.0}};
    (*pipe)->call("Emulation.setDefaultBackgroundColorOverride", {{"color", colour}}, w.session);
  }
  return w;
}

// The host keeps no hidden state for a window, so showing one means bringing it back from being
// minimized.
WindowResult ChromiumWindowHost::show(const std::string& label) { return unminimize(label); }

WindowResult ChromiumWindowHost::unminimize(const std::string& label) {
  auto h = handle_of(*state_, label);
  if (!h) return std::unexpected(h.error());
  return as_result(h->pipe->call("Browser.setWindowBounds",
                                 {{"windowId", h->window.browser_window}, {"bounds", {{"windowState", "normal"}}}}));
}

WindowResult ChromiumWindowHost::focus(const std::string& label) {
  auto h = handle_of(*state_, label);
  if (!h) return std::unexpected(h.error());
  return as_result(h->pipe->call("Target.activateTarget", {{"targetId", h->window.target}}));
}

WindowResult ChromiumWindowHost::close(const std::string& label) {
  auto h = handle_of(*state_, label);
  if (!h) return std::unexpected(h.error());
  // The mark must be set before the command goes out: the event of the closed target can arrive on
  // the reader's thread before the call returns, and would then be reported as the user's close.
  // The record itself stays until that event, but the label is free from now on.
  state_->windows.with([&](auto& windows) {
    for (OpenWindow& w : windows)
      if (w.target == h->window.target) w.closing = true;
  });
  return as_result(h->pipe->call("Target.closeTarget", {{"targetId", h->window.target}}));
}

WindowResult ChromiumWindowHost::set_inner_size(const std::string& label, LogicalSize size) {
  auto h = handle_of(*state_, label);
  if (!h) return std::unexpected(h.error());
  // A window of fixed size is let to the new size first, so that a window manager does not hold it.
  if (h->window.x11 && !h->window.frame.resizable) apply_x11_frame(*h->window.x11, x11_frame(h->window, size));
  return set_contents_size(*h, size);
}

WindowResult ChromiumWindowHost::move(const std::string& label, PhysicalPosition position) {
  auto h = handle_of(*state_, label);
  if (!h) return std::unexpected(h.error());
  // Width and height are left out, so the window keeps its size.
  Json bounds{{"left", position.x}, {"top", position.y}};
  return as_result(h->pipe->call("Browser.setWindowBounds", {{"windowId", h->window.browser_window}, {"bounds", bounds}}));
}

// Runs the expression in the page and returns its value as JSON. A promise is awaited first. A
// thrown exception becomes an error, while a result without a value, such as undefined, gives
// null.
std::expected<Json, std::string> ChromiumWindowHost::evaluate(const std::string& label, const std::string& expression) {
  auto h = handle_of(*state_, label);
  if (!h) return std::unexpected(h.error());
  auto r = h->pipe->call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}},
                         h->window.session);
  if (!r) return r;
  if (r->contains("exceptionDetails"))
    return std::unexpected("the script failed: " + (*r)["exceptionDetails"].value("text", std::string()));
  return (*r)["result"].value("value", Json());
}

WindowResult ChromiumWindowHost::run_script(const std::string& label, const std::string& script) {
  auto r = evaluate(label, script);
  return as_result(r);
}

std::expected<ColourScheme, std::string> ChromiumWindowHost::colour_scheme(const std::string& label) {
  auto dark = evaluate(label, "matchMedia('(prefers-color-scheme: dark)').matches");
  if (!dark) return std::unexpected(dark.error());
  // Any answer other than true counts as light.
  return dark->is_boolean() && dark->get<bool>() ? ColourScheme::Dark : ColourScheme::Light;
}

std::expected<double, std::string> ChromiumWindowHost::scale_factor(const std::string& label) {
  auto ratio = evaluate(label, "devicePixelRatio");
  if (!ratio) return std::unexpected(ratio.error());
  return ratio->is_number() ? ratio->get<double>() : 1.0;
}

std::expected<std::optional<Monitor>, std::string> ChromiumWindowHost::primary_monitor() {
  // The screen is asked through a page, so some open window is needed. Without one the result is
  // an empty optional and not an error; a failed script is an error.
  std::vector<OpenWindow> windows = state_->windows.copy();
  auto shown = std::ranges::find_if(windows, [](const OpenWindow& w) { return !w.closing && !w.target.empty(); });
  if (shown == windows.end()) return std::optional<Monitor>();
  auto screen = evaluate(shown->info.label,
                         "[screen.availLeft || 0, screen.availTop || 0, screen.width, screen.height, devicePixelRatio]");
  if (!screen) return std::unexpected(screen.error());
  if (!screen->is_array() || screen->size() != 5) return std::optional<Monitor>();
  double scale = (*screen)[4].get<double>();
  // The page measures in CSS pixels, so each value is multiplied by the ratio: 1536 by 864 at 1.25
  // gives 1920 by 1080.
  auto px = [&](std::size_t i) { return std::lround((*screen)[i].get<double>() * scale); };
  return Monitor{static_cast<std::int32_t>(px(0)), static_cast<std::int32_t>(px(1)),
                 static_cast<std::uint32_t>(px(2)), static_cast<std::uint32_t>(px(3)), scale};
}

}  // namespace tavlin::platform
