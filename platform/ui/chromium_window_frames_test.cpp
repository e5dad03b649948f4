// App windows of the real browser on a private Xvfb display: the frames are read back from the X
// windows' properties, as a window manager would read them.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/system/child_process.h"
#include "platform/ui/chromium_window_host.h"
#include "platform/ui/ui_setup.h"
#include "testing/asset_fixture.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"
#include "testing/wait_until.h"

// Last: its macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tavlin::platform {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

const char kPage[] = "<!doctype html><html><head><title>Tavlin</title></head><body>page</body></html>";

// Xvfb on a display number it picks itself and writes to its fd 4.
class Xvfb {
 public:
  // Each failure leaves display_ empty, which SetUp checks before it uses the server.
  Xvfb() {
    auto program = find_program("Xvfb");
    if (!program) return;
    auto child = spawn_with_pipes(*program, {"-displayfd", "4", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"}, false);
    if (!child) return;
    pid_ = child->pid;
    close(child->to_child);
    // The read blocks until the server has written its number, so the display is ready when the
    // constructor returns. "99" and a newline give ":99"; an end of file before the first digit
    // leaves the name empty.
    std::string number;
    char c = 0;
    while (read(child->from_child, &c, 1) == 1 && c != '\n') number += c;
    close(child->from_child);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    // pid_ is set as soon as the process runs, so a server that never told its number is ended
    // too.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    wait_for_child(pid_);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Width and height of the size hints. An unset side means that the window's hints do not carry
// that limit, which is different from a limit of 0.
struct SizeLimits {
  std::optional<std::pair<int, int>> min, max;
  bool operator==(const SizeLimits&) const = default;
};

// What the test reads of an X window, through its own connection.
class XReader {
 public:
  // The connection is null when the display cannot be opened; the test checks the bool operator
  // before it reads anything.
  explicit XReader(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
  ~XReader() {
    if (display_) XCloseDisplay(display_);
  }
  explicit operator bool() const { return display_ != nullptr; }

  // The top-level window with that title.
  std::optional<Window> titled(const std::string& title) {
    // Looks at direct children of the root alone. That is enough because the test starts no window
    // manager that would put app windows inside frames of its own.
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned int count = 0;
    std::optional<Window> found;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &kids, &count);
    for (unsigned int i = 0; i < count && !found; ++i)
      if (text(kids[i], "_NET_WM_NAME") == title) found = kids[i];
    if (kids) XFree(kids);
    return found;
  }

  // Gives an empty string for a missing property or one not made of 8-bit items. The length limit
  // counts 32-bit units, so 1024 allows 4096 bytes.
  std::string text(Window w, const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, w, atom(property), 0, 1024, False, AnyPropertyType, &type, &format, &count, &after, &data);
    std::string out = data && format == 8 ? std::string(reinterpret_cast<char*>(data), count) : std::string();
    if (data) XFree(data);
    return out;
  }

  // Xlib returns 32-bit items as an array of C longs, whatever the size of a long, so the data
  // must be read as unsigned long and not as a 32-bit type.
  std::vector<unsigned long> longs(Window w, const char* property) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    XGetWindowProperty(display_, w, atom(property), 0, 64, False, AnyPropertyType, &type, &format, &count, &after, &data);
    if (data && format == 32) out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
    if (data) XFree(data);
    return out;
  }

  // Keeps the order in which the atoms stand in the property, and the test compares that order as
  // well.
  std::vector<std::string> states(Window w) {
    std::vector<std::string> names;
    for (unsigned long a : longs(w, "_NET_WM_STATE")) {
      char* name = XGetAtomName(display_, a);
      names.push_back(name ? name : "");
      if (name) XFree(name);
    }
    return names;
  }

  SizeLimits limits(Window w) {
    XSizeHints hints{};
    long supplied = 0;
    SizeLimits out;
    // Without any size hints both limits stay unset; otherwise the flags say which fields of the
    // structure count.
    if (!XGetWMNormalHints(display_, w, &hints, &supplied)) return out;
    if (hints.flags & PMinSize) out.min = std::pair{hints.min_width, hints.min_height};
    if (hints.flags & PMaxSize) out.max = std::pair{hints.max_width, hints.max_height};
    return out;
  }

 private:
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }
  Display* display_;
};

class ChromiumWindowFrames : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!find_program("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
    // The environment is set before start_ui, because the browser inherits it and must draw on the
    // private X display.
    display_env_.emplace("DISPLAY", xvfb_.display());
    wayland_env_.emplace("WAYLAND_DISPLAY", std::nullopt);
    loop_ = AppLoop::create();
    UiHostOptions options;
    options.assets = assets_.table();
    auto stack = start_ui(loop_, std::move(options), [](IpcCall&&) { return false; }, UiMode::App, dir_ / "profile");
    ASSERT_TRUE(stack) << stack.error();
    stack_ = *stack;
    chromium_ = std::static_pointer_cast<ChromiumWindowHost>(stack_.windows);
    loop_thread_ = std::thread([this] {
      loop_->run({}, [](const AppHandle&, RunEvent& event) {
        // Exit requests are refused, so that the loop keeps running while the test opens and
        // changes windows.
        if (auto* exit = std::get_if<ExitRequested>(&event)) exit->refuse();
      });
    });
  }
  void TearDown() override {
    // gtest runs this after a skipped or failed SetUp too. Without a loop nothing was started, and
    // a loop may exist without its thread, hence the joinable check.
    if (!loop_) return;
    loop_->request_exit(0);
    if (loop_thread_.joinable()) loop_thread_.join();
    // stack_ holds the same host, so the host can go only after both references are dropped, which
    // happens once the loop's thread has been joined.
    chromium_.reset();
    stack_ = {};
  }

  // Opened, and titled by its label so that the test finds its X window on its own.
  Window open(WindowSpec spec, XReader& x) {
    const std::string label = spec.label;
    EXPECT_TRUE(chromium_->create(spec));
    std::optional<Window> found;
    // The title is set again in each round, since a page that is still loading can replace it with
    // its own. dump() makes the label a quoted script string. A window that is not found gives 0.
    testing::wait_until([&] {
      (void)chromium_->evaluate(label, "document.title = " + Json(label).dump());
      found = x.titled(label);
      return found.has_value();
    }, "the X window of " + label);
    return found.value_or(0);
  }

  // Members are destroyed in reverse order, so the X server ends after the loop and the window
  // host, and the folder with the browser's profile goes last.
  testing::TempDir dir_;
  Xvfb xvfb_;
  std::optional<testing::ScopedEnv> display_env_, wayland_env_;
  testing::AssetFixture assets_{{{"/page.html", kPage}}};
  AppHandle loop_;
  UiStack stack_;
  std::shared_ptr<ChromiumWindowHost> chromium_;
  std::thread loop_thread_;
};

TEST_F(ChromiumWindowFrames, PropertiesOfTheFramesAreOnTheWindowsAndKeptThroughAResize) {
  XReader x(xvfb_.display());
  ASSERT_TRUE(x);
  // The three cases: a bare card of fixed size above other windows and off the taskbar, a normal
  // window of fixed size, and a normal window that can grow but has a smallest size.
  const WindowFrame card{false, false, true, false, std::nullopt};
  const WindowFrame fixed{true, false, false, true, std::nullopt};
  const WindowFrame growing{true, true, false, true, LogicalSize{360, 360}};
  // The first window is the browser's start-up one, the others are handed to the running browser.
  Window popover = open({"popover", "page.html", "Tavlin", {360, 420}, std::nullopt, card}, x);
  Window setup = open({"setup", "page.html#2", "Tavlin", {400, 440}, std::nullopt, fixed}, x);
  Window status = open({"status", "page.html", "Tavlin status", {640, 680}, std::nullopt, growing}, x);

  // The third number holds the decorations, and 0 asks for none.
  EXPECT_EQ(x.longs(popover, "_MOTIF_WM_HINTS"), (std::vector<unsigned long>{2, 0, 0, 0, 0}));
  EXPECT_EQ(x.states(popover), (std::vector<std::string>{"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"}));
  // A fixed size shows as equal minimum and maximum. The numbers are the logical ones, as the
  // expected scale on this display is 1.
  EXPECT_EQ(x.limits(popover), (SizeLimits{std::pair{360, 420}, std::pair{360, 420}}));
  EXPECT_EQ(x.limits(setup), (SizeLimits{std::pair{400, 440}, std::pair{400, 440}}));
  // A window that can grow has its minimum alone; its opening size of 640 by 680 is no limit.
  EXPECT_EQ(x.limits(status), (SizeLimits{std::pair{360, 360}, std::nullopt}));
  for (Window framed : {setup, status}) {
    EXPECT_TRUE(x.states(framed).empty());
    // A missing or short property passes, since a window manager then draws its usual frame.
    auto motif = x.longs(framed, "_MOTIF_WM_HINTS");
    EXPECT_TRUE(motif.size() < 3 || motif[2] != 0) << "a normal window keeps its title bar";
  }

  // The browser writes the size hints again when it moves or resizes a window.
  ASSERT_TRUE(chromium_->set_inner_size("popover", {360, 300}));
  ASSERT_TRUE(chromium_->move("popover", {500, 200}));
  ASSERT_TRUE(chromium_->set_inner_size("status", {700, 500}));
  // The page learns its new size some time after the call returns, so the hints are read only when
  // the page reports it. A failed evaluate becomes null, which is unequal to 300, and the wait
  // goes on.
  testing::wait_until([&] { return chromium_->evaluate("popover", "innerHeight").value_or(Json()) == 300; },
                      "the popover's new height");
  testing::wait_until([&] { return chromium_->evaluate("status", "innerWidth").value_or(Json()) == 700; },
                      "the status window's new width");
  // The fixed limits must have followed the popover to 360 by 300, while the minimum of the status
  // window is untouched by its resize to 700 by 500.
  EXPECT_EQ(x.limits(popover), (SizeLimits{std::pair{360, 300}, std::pair{360, 300}}));
  EXPECT_EQ(x.limits(status), (SizeLimits{std::pair{360, 360}, std::nullopt}));
  EXPECT_EQ(x.longs(popover, "_MOTIF_WM_HINTS"), (std::vector<unsigned long>{2, 0, 0, 0, 0}));
}

}  // namespace
}  // namespace tavlin::platform
