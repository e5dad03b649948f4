/*
 * Drives the window host with a real headless browser: the test thread opens windows by label,
 * runs scripts in them and checks what comes back. A script's __HOST__ calls reach the fixture's
 * handle function, while exit requests and opener runs are recorded for the test to read. A window
 * must go through open before a script uses __HOST__, since it can exist before its page is ready.
 */
#include "platform/ui/chromium_window_host.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/shell/opener.h"
#include "platform/ui/ui_setup.h"
#include "testing/asset_fixture.h"
#include "testing/recording_script.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

const char kPage[] = "<!doctype html><html><head><title>test</title></head><body>test page</body></html>";

WindowPolicy four_labels() {
  std::vector<std::string> labels{"popover", "prefs", "setup", "status"};
  return {{{std::string(kListenOperation), labels},
           {std::string(kUnlistenOperation), labels},
           {std::string(kOpenUrlOperation), labels}},
          {"https://*", "http://*", "mailto:*", "tel:*"},
          {}};
}

// A headless browser showing test pages of a real UI host, with the application loop running on a
// thread of its own, as the program runs it on its main thread.
class UiHostChromium : public ::testing::Test {
 protected:
  void SetUp() override {
    loop_ = AppLoop::create();
    UiHostOptions options;
    options.assets = assets_.table();
    options.policy = four_labels();
    options.open_url = [](const std::string& url) { return open_url(url); };
    auto stack = start_ui(loop_, std::move(options), [this](IpcCall&& call) { return handle(std::move(call)); },
                          UiMode::Headless, dir_ / "profile");
    ASSERT_TRUE(stack) << stack.error();
    stack_ = *stack;
    chromium_ = std::static_pointer_cast<ChromiumWindowHost>(stack_.windows);
    loop_thread_ = std::thread([this] {
      loop_->run({}, [this](const AppHandle&, RunEvent& event) {
        if (auto* exit = std::get_if<ExitRequested>(&event)) {
          exit_requests_.lock()->push_back(exit->code);
          exit->refuse();
        }
      });
    });
  }
  // The loop thread is joined first because its callbacks use this fixture's members; it is not
  // joinable when SetUp stopped at its assertion. chromium_ and stack_ share the host, so both
  // must let go before it can be destroyed.
  void TearDown() override {
    loop_->request_exit(0);
    if (loop_thread_.joinable()) loop_thread_.join();
    chromium_.reset();
    stack_ = {};
  }

  bool handle(IpcCall&& call) {
    if (call.command == "echo_cmd") {
      call.answer.resolve(call.args);
    } else if (call.command == "emit_cmd") {
      loop_->emit("sync-status", call.args);
      call.answer.resolve(nullptr);
    } else {
      return false;
    }
    return true;
  }

  void open(const std::string& label, LogicalSize size = {400, 300}) {
    ASSERT_TRUE(chromium_->create({label, "test.html", "Test", size, Rgba{255, 255, 255, 255}, {}}));
    // Generous bound for a browser on a busy machine; the page is ready long before.
    for (auto until = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < until;) {
      // The expression gives false on another path and otherwise a type name, so only "object"
      // means that the right page is up with __HOST__ in place. A failed evaluate counts as not
      // ready yet.
      auto ready = chromium_->evaluate(label, "location.pathname.endsWith('/test.html') && typeof __HOST__");
      if (ready && *ready == "object") return;
      std::this_thread::sleep_for(50ms);
    }
    FAIL() << label << " never showed its page";
  }

  // A failed script is recorded as a test failure and yields a null value, so the test still goes
  // on to its comparisons.
  Json eval(const std::string& label, const std::string& script) {
    auto value = chromium_->evaluate(label, script);
    EXPECT_TRUE(value) << value.error();
    return value ? *value : Json();
  }

  testing::TempDir dir_;
  testing::RecordingScript opener_{dir_.path(), "opener"};
  // Set while the fixture is constructed, so it holds before SetUp starts anything that opens
  // URLs. It needs opener_, which needs dir_, so the order of these members matters.
  testing::ScopedEnv opener_env_{"TAVLIN_OPENER", opener_.program().string()};
  testing::AssetFixture assets_{{{"/test.html", kPage}}};
  AppHandle loop_;
  UiStack stack_;
  std::shared_ptr<ChromiumWindowHost> chromium_;
  std::thread loop_thread_;
  Guarded<std::vector<std::optional<int>>> exit_requests_{"exit requests"};
};

TEST_F(UiHostChromium, ReplyAndEventArriveAndOpenUrlReachesTheOpener) {
  open("popover");
  // Listening is awaited before emit_cmd so that the event cannot come too early, and the
  // two-argument then turns a rejection into a value the test can compare.
  Json got = eval("popover", R"((async () => {
    const payloads = [];
    await __HOST__.listen('sync-status', (e) => payloads.push([e.event, e.payload]));
    const reply = await __HOST__.invoke('echo_cmd', { a: 1 });
    await __HOST__.invoke('emit_cmd', { n: 2 });
    const missing = await __HOST__.invoke('no_such_cmd', {}).then(() => 'resolved', (e) => e);
    await __HOST__.openUrl('https://example.com/a?b=c');
    const refused = await __HOST__.openUrl('file:///etc/passwd').then(() => 'opened', (e) => e);
    return { reply, payloads, missing, refused };
  })())");
  EXPECT_EQ(got["reply"], (Json{{"a", 1}}));
  EXPECT_EQ(got["payloads"], (Json::array({Json::array({"sync-status", {{"n", 2}}})})));
  EXPECT_EQ(got["missing"], command_not_found_text("no_such_cmd"));
  EXPECT_NE(got["refused"].get<std::string>().find("file:///etc/passwd"), std::string::npos);
  // A link clicked in the page goes to the opener too, and the page stays where it is.
  eval("popover", R"((() => {
    const a = document.createElement('a');
    a.href = 'mailto:help@example.com';
    document.body.append(a);
    a.click();
    return location.pathname;
  })())");
  ASSERT_TRUE(opener_.wait_for_runs(2));
  // The file URL was tried between these two, so had it gone through it would have been the second
  // run.
  EXPECT_EQ(opener_.runs()[0].args, std::vector<std::string>{"https://example.com/a?b=c"});
  EXPECT_EQ(opener_.runs()[1].args, std::vector<std::string>{"mailto:help@example.com"});
  // Asked afresh because a navigation started by the click could still follow the script's return.
  EXPECT_EQ(eval("popover", "location.pathname.endsWith('/test.html')"), true);
}

TEST_F(UiHostChromium, AFifthLabelMayCallOwnCommandsButNotListen) {
  open("stranger");
  Json got = eval("stranger", R"((async () => {
    const reply = await __HOST__.invoke('echo_cmd', { x: true });
    const listen = await __HOST__.listen('sync-status', () => {}).then(() => 'listening', (e) => e);
    return { reply, listen };
  })())");
  EXPECT_EQ(got["reply"], (Json{{"x", true}}));
  EXPECT_EQ(got["listen"], "event:listen is not allowed");
}

TEST_F(UiHostChromium, ResizeGivesTheExactInnerSize) {
  open("popover", {500, 500});
  ASSERT_TRUE(chromium_->set_inner_size("popover", {360, 300}));
  // The page may learn of its new size some time after the call returns; up to 100 tries 20 ms
  // apart give it at least 2 seconds.
  for (int i = 0; i < 100 && eval("popover", "innerWidth") != 360; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(eval("popover", "[innerWidth, innerHeight]"), Json::array({360, 300}));
  // The reads the window commands make of a window.
  auto scheme = chromium_->colour_scheme("popover");
  ASSERT_TRUE(scheme) << scheme.error();
  auto monitor = chromium_->primary_monitor();
  ASSERT_TRUE(monitor) << monitor.error();
  ASSERT_TRUE(*monitor);
  EXPECT_GT((*monitor)->width, 0u);
  EXPECT_FALSE(chromium_->set_inner_size("nobody", {360, 300}));
}

TEST_F(UiHostChromium, ClosingTheLastWindowAsksToExitWithoutACode) {
  open("popover");
  open("status");
  ASSERT_TRUE(chromium_->close("status"));  // the program's own close is not the user's
  // The timer lets the script return 1 before the window goes; closing at once could lose the
  // answer and fail eval.
  eval("popover", "setTimeout(() => window.close(), 0), 1");
  for (int i = 0; i < 500 && exit_requests_.copy().empty(); ++i) std::this_thread::sleep_for(20ms);
  // A single entry: closing "status" from the program while "popover" was still open must not have
  // added one.
  EXPECT_EQ(exit_requests_.copy(), (std::vector<std::optional<int>>{std::nullopt}));
  EXPECT_FALSE(chromium_->find("popover"));
}

TEST_F(UiHostChromium, WithFourWindowsStreamingAFifthIsAnsweredWithinASecond) {
  for (const char* label : {"popover", "prefs", "setup", "status"}) {
    open(label);
    // A reply comes only over the window's stream, so the stream is open once this resolves.
    EXPECT_EQ(eval(label, "__HOST__.invoke('echo_cmd', { ok: 1 })"), (Json{{"ok", 1}}));
  }
  open("stranger");
  // Timed inside the page, so the trip of evaluate itself does not count.
  Json took = eval("stranger", R"((async () => {
    const start = performance.now();
    await __HOST__.invoke('echo_cmd', {});
    return performance.now() - start;
  })())");
  ASSERT_TRUE(took.is_number());
  EXPECT_LT(took.get<double>(), 1000.0);
}

}  // namespace
}  // namespace tavlin::platform
