/*
 * Finds another process's window by pid and instance name, and sets its decorations, states and
 * size limits through libX11. The library is loaded on first use; without it, or without a
 * display, the search finds nothing and applying a frame does nothing. Both entry points hold one
 * process-wide lock while they use Xlib, and each opens and closes its own connection. A window
 * may vanish at any step, so protocol errors are ignored and missing properties read as empty.
 */
#include "platform/ui/x11_window_frames.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavlin::platform {

namespace {

// The part of libX11 used here, resolved once.
struct Xlib {
  // Each pointer takes its exact signature from the Xlib header, and decltype alone creates no
  // link dependency on the library.
  decltype(&XOpenDisplay) open_display = nullptr;
  decltype(&XCloseDisplay) close_display = nullptr;
  decltype(&XDefaultRootWindow) root_window = nullptr;
  decltype(&XInternAtom) intern_atom = nullptr;
  decltype(&XQueryTree) query_tree = nullptr;
  decltype(&XFree) free = nullptr;
  decltype(&XGetClassHint) get_class_hint = nullptr;
  decltype(&XGetWindowProperty) get_property = nullptr;
  decltype(&XChangeProperty) change_property = nullptr;
  decltype(&XAllocSizeHints) alloc_size_hints = nullptr;
  decltype(&XGetWMNormalHints) get_normal_hints = nullptr;
  decltype(&XSetWMNormalHints) set_normal_hints = nullptr;
  decltype(&XGetWindowAttributes) get_attributes = nullptr;
  decltype(&XSendEvent) send_event = nullptr;
  decltype(&XSync) sync = nullptr;
  decltype(&XSetErrorHandler) set_error_handler = nullptr;
};

// A window gone between finding and setting is an error the default handler would end the program on.
int ignore_error(Display*, XErrorEvent*) { return 0; }

// F is deduced from the field, so the cast always fits the pointer's declared type. False for a
// missing symbol stops the caller's chain.
template <typename F>
bool resolve(void* module, const char* name, F& into) {
  into = reinterpret_cast<F>(dlsym(module, name));
  return into != nullptr;
}

// The static is initialised once, even with several threads arriving together. A failed load is
// remembered as null and not tried again.
const Xlib* xlib() {
  static const std::unique_ptr<Xlib> loaded = []() -> std::unique_ptr<Xlib> {
    void* module = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!module) return nullptr;
    auto x = std::make_unique<Xlib>();
    bool all = resolve(module, "XOpenDisplay", x->open_display) && resolve(module, "XCloseDisplay", x->close_display) &&
               resolve(module, "XDefaultRootWindow", x->root_window) && resolve(module, "XInternAtom", x->intern_atom) &&
               resolve(module, "XQueryTree", x->query_tree) && resolve(module, "XFree", x->free) &&
               resolve(module, "XGetClassHint", x->get_class_hint) &&
               resolve(module, "XGetWindowProperty", x->get_property) &&
               resolve(module, "XChangeProperty", x->change_property) &&
               resolve(module, "XAllocSizeHints", x->alloc_size_hints) &&
               resolve(module, "XGetWMNormalHints", x->get_normal_hints) &&
               resolve(module, "XSetWMNormalHints", x->set_normal_hints) &&
               resolve(module, "XGetWindowAttributes", x->get_attributes) &&
               resolve(module, "XSendEvent", x->send_event) && resolve(module, "XSync", x->sync) &&
               resolve(module, "XSetErrorHandler", x->set_error_handler);
    // All or nothing, so the code that uses the table need not test single pointers.
    if (!all) return nullptr;
    // The handler is process-wide and covers every Xlib connection. It catches protocol errors,
    // not the loss of the display connection itself.
    x->set_error_handler(ignore_error);
    return x;
  }();
  return loaded.get();
}

// One short connection per use: a long-lived one would end the program with the display.
class Connection {
 public:
  // Leaves the display null when the library is missing, DISPLAY is unset or empty, or opening
  // fails. Test the object before any other call, since the rest use both pointers unchecked.
  Connection() : x_(xlib()) {
    const char* name = std::getenv("DISPLAY");
    if (x_ && name && *name) display_ = x_->open_display(name);
  }
  ~Connection() {
    if (display_) x_->close_display(display_);
  }
  // A copy would close the same display twice.
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  explicit operator bool() const { return display_ != nullptr; }
  const Xlib& x() const { return *x_; }
  Display* display() const { return display_; }
  // False makes the server create an atom it does not know yet, so a name no other client has used
  // still works.
  Atom atom(const char* name) const { return x_->intern_atom(display_, name, False); }

  // The 32-bit items of a property (CARDINAL, ATOM, ...), empty when absent.
  std::vector<unsigned long> longs(Window w, Atom property) const {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    // Reads from the start, at most 1024 items. A property of another format comes back as empty,
    // but its buffer is still freed below.
    if (x_->get_property(display_, w, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                         &data) == Success &&
        data && format == 32) {
      // Xlib hands over 32-bit items as longs, which take 8 bytes each on 64-bit Linux; reading
      // them as 32-bit integers would give wrong values.
      auto* items = reinterpret_cast<unsigned long*>(data);
      out.assign(items, items + count);
    }
    if (data) x_->free(data);
    return out;
  }

  // None when the window has no class hint, which the search uses to tell a frame from a client.
  // The name is copied before Xlib's strings are freed.
  std::optional<std::string> class_instance(Window w) const {
    XClassHint hint{nullptr, nullptr};
    if (!x_->get_class_hint(display_, w, &hint)) return std::nullopt;
    std::optional<std::string> instance;
    if (hint.res_name) instance = hint.res_name;
    if (hint.res_name) x_->free(hint.res_name);
    if (hint.res_class) x_->free(hint.res_class);
    return instance;
  }

  std::vector<Window> children(Window w) const {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int count = 0;
    std::vector<Window> out;
    // A window already gone fails the query and gives an empty list, the same as one without
    // children.
    if (x_->query_tree(display_, w, &root, &parent, &kids, &count) && kids) out.assign(kids, kids + count);
    if (kids) x_->free(kids);
    return out;
  }

 private:
  const Xlib* x_;
  Display* display_ = nullptr;
};

// Client windows lie at the root, or one level down inside a reparenting window manager's frames.
std::optional<Window> search(const Connection& c, pid_t pid, const std::function<bool(std::string_view)>& matches) {
  const Atom pid_atom = c.atom("_NET_WM_PID");
  for (Window top : c.children(c.x().root_window(c.display()))) {
    std::vector<Window> candidates{top};
    // A top window with a class hint is taken as the client itself. One without, such as a frame
    // around a client, is replaced by its children, so only the inner windows are tested.
    if (!c.class_instance(top)) candidates = c.children(top);
    for (Window w : candidates) {
      auto instance = c.class_instance(w);
      // The name is checked first, which saves a property query for each window that does not
      // match.
      if (!instance || !matches(*instance)) continue;
      auto owner = c.longs(w, pid_atom);
      // A window that sets no pid gives an empty list and cannot match; the name alone is not
      // enough.
      if (owner.size() == 1 && static_cast<pid_t>(owner[0]) == pid) return w;
    }
  }
  return std::nullopt;
}

void set_no_decorations(const Connection& c, Window w) {
  // flags: decorations given; functions, decorations (none), input mode, status.
  const long hints[5] = {2, 0, 0, 0, 0};
  const Atom motif = c.atom("_MOTIF_WM_HINTS");
  // The property's type is the same atom as its name. The final 5 counts items, not bytes, and
  // they must be longs because Xlib expects format 32 data that way.
  c.x().change_property(c.display(), w, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hints), 5);
}

// Merges the wanted states with those the window already has, since the property is replaced whole
// and the others would be lost.
void add_states(const Connection& c, Window w, const std::vector<Atom>& wanted) {
  const Atom state = c.atom("_NET_WM_STATE");
  std::vector<unsigned long> states = c.longs(w, state);
  for (Atom a : wanted)
    if (std::ranges::find(states, a) == states.end()) states.push_back(a);
  c.x().change_property(c.display(), w, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states.data()), static_cast<int>(states.size()));
  XWindowAttributes attributes{};
  // Stops if the window is gone or not yet mapped; in the second case the window manager reads the
  // property when it maps the window.
  if (!c.x().get_attributes(c.display(), w, &attributes) || attributes.map_state == IsUnmapped) return;
  // A window manager takes state changes of a mapped window only as requests to the root.
  for (Atom a : wanted) {
    // Zeroed, so the slot for a second state stays empty and each message carries one state.
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;  // add
    event.xclient.data.l[1] = static_cast<long>(a);
    event.xclient.data.l[3] = 1;  // from an application
    // These masks deliver the event to the window manager, which is the client that selects them
    // on the root.
    c.x().send_event(c.display(), c.x().root_window(c.display()), False,
                     SubstructureRedirectMask | SubstructureNotifyMask, &event);
  }
}

void set_size_limits(const Connection& c, Window w, const X11Frame& frame) {
  XSizeHints* hints = c.x().alloc_size_hints();
  if (!hints) return;
  long supplied = 0;
  // Starts from the window's present hints so that its other fields survive the write. If it has
  // none, the structure is still zeroed from its allocation.
  c.x().get_normal_hints(c.display(), w, hints, &supplied);
  // A fixed size wins over a minimum. For 400 by 300, both minimum and maximum become 400 by 300,
  // which leaves no room to resize.
  if (frame.fixed_size) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = frame.fixed_size->width;
    hints->min_height = hints->max_height = frame.fixed_size->height;
  } else if (frame.min_size) {
    hints->flags |= PMinSize;
    hints->min_width = frame.min_size->width;
    hints->min_height = frame.min_size->height;
  }
  c.x().set_normal_hints(c.display(), w, hints);
  c.x().free(hints);
}

// Calls into libX11 from several threads at once are kept apart.
std::mutex& x11_lock() {
  // Created at first use, so it is ready whichever entry point comes first.
  static std::mutex lock;
  return lock;
}

}  // namespace

// Searches at least once, even with a limit of zero, then about every 25 ms: a limit of 100 ms
// gives tries near 0, 25, 50, 75 and 100. The matcher runs with the X11 lock held, so it must not
// call back into these functions, or it would deadlock.
std::optional<X11WindowId> find_x11_window(pid_t pid, const std::function<bool(std::string_view)>& instance_matches,
                                           std::chrono::milliseconds limit) {
  // A steady clock, so a change of the system time neither shortens nor stretches the wait.
  const auto until = std::chrono::steady_clock::now() + limit;
  // One connection for every try; the lock is let go only while waiting between them.
  std::unique_lock lock(x11_lock());
  // Declared after the lock, so it is destroyed first and the display is closed while the lock is
  // still held.
  Connection c;
  if (!c) return std::nullopt;
  while (true) {
    if (auto found = search(c, pid, instance_matches)) return *found;
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // Taken again before the next search, and so also held on every return.
    lock.lock();
  }
}

// Changes only what the frame asks for: a decorated frame leaves the decorations alone instead of
// restoring them, and states are added, not removed.
void apply_x11_frame(X11WindowId window, const X11Frame& frame) {
  std::scoped_lock lock(x11_lock());
  Connection c;
  if (!c) return;
  if (!frame.decorated) set_no_decorations(c, window);
  std::vector<Atom> states;
  if (frame.above) states.push_back(c.atom("_NET_WM_STATE_ABOVE"));
  if (frame.skip_taskbar) states.push_back(c.atom("_NET_WM_STATE_SKIP_TASKBAR"));
  if (!states.empty()) add_states(c, window, states);
  if (frame.fixed_size || frame.min_size) set_size_limits(c, window, frame);
  // Waits until the server has handled the requests, so errors for a vanished window reach the
  // ignoring handler here. False keeps queued events.
  c.x().sync(c.display(), False);
}

}  // namespace tavlin::platform
