#include "platform/loop/app_loop.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/ui/recording_window_host.h"

namespace tavlin::platform {
namespace {

using namespace std::chrono_literals;

struct Seen {
  std::vector<std::string> events;
};

RunEventHandler recorder(Seen& seen, bool refuse_without_code = true) {
  return [&seen, refuse_without_code](const AppHandle&, RunEvent& event) {
    if (std::holds_alternative<RunReady>(event)) seen.events.push_back("ready");
    if (auto* exit = std::get_if<ExitRequested>(&event)) {
      seen.events.push_back(exit->code ? "exit-requested:" + std::to_string(*exit->code) : "exit-requested");
      if (refuse_without_code) exit->refuse();
    }
    if (auto* ended = std::get_if<RunExit>(&event)) seen.events.push_back("exit:" + std::to_string(ended->code));
  };
}

TEST(AppLoop, AnExitRequestWithoutACodeIsRefusedAndOneWithACodeEndsTheLoop) {
  auto loop = AppLoop::create({1, 1});
  Seen seen;
  const int code = loop->run(
      [&](const AppHandle& app) -> std::expected<void, std::string> {
        seen.events.push_back("setup");
        app->request_exit(std::nullopt);
        app->post([&] { seen.events.push_back("task after refusal"); });
        app->request_exit(3);
        app->post([&] { seen.events.push_back("never"); });
        return {};
      },
      recorder(seen));
  EXPECT_EQ(code, 3);
  EXPECT_EQ(seen.events, (std::vector<std::string>{"setup", "ready", "exit-requested", "task after refusal",
                                                   "exit-requested:3", "exit:3"}));
  EXPECT_FALSE(loop->running());
}

TEST(AppLoop, AnExitRequestWithoutACodeThatIsNotRefusedEndsWithZero) {
  auto loop = AppLoop::create({1, 1});
  Seen seen;
  loop->request_exit(std::nullopt);
  EXPECT_EQ(loop->run({}, recorder(seen, false)), 0);
}

TEST(AppLoop, TasksPostedFromOtherThreadsRunOnTheLoopThreadInOrder) {
  auto loop = AppLoop::create({2, 2});
  std::vector<int> order;
  std::vector<bool> on_loop;
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) loop->post([&, i] {
      order.push_back(i);
      on_loop.push_back(loop->is_loop_thread());
    });
    loop->post([&] { loop->request_exit(0); });
  });
  EXPECT_EQ(loop->run({}, {}), 0);
  poster.join();
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(std::count(on_loop.begin(), on_loop.end(), true), 50);
  EXPECT_FALSE(loop->is_loop_thread());
}

TEST(AppLoop, ValuesAreFoundByTypeOnlyAfterTheirRegistration) {
  struct Shared {
    int value = 0;
  };
  struct Other {};
  auto loop = AppLoop::create({1, 1});
  EXPECT_EQ(loop->try_get<Shared>(), nullptr);
  auto first = std::make_shared<Shared>(Shared{7});
  EXPECT_TRUE(loop->manage(first));
  EXPECT_FALSE(loop->manage(std::make_shared<Shared>(Shared{8})));
  EXPECT_EQ(loop->try_get<Shared>(), first);
  EXPECT_EQ(loop->try_get<Other>(), nullptr);
}

TEST(AppLoop, EventsGoToTheSinkAndAreDroppedWithoutOne) {
  auto loop = AppLoop::create({1, 1});
  loop->emit("sync-status", nullptr);
  auto sink = std::make_shared<RecordingEventSink>();
  loop->set_event_sink(sink);
  loop->emit("sign-in-failed", "bad code");
  EXPECT_EQ(sink->events(), (std::vector<SentEvent>{{"sign-in-failed", "bad code"}}));
}

TEST(AppLoop, TheLastWindowClosedByTheUserAsksToExitWithoutACode) {
  auto loop = AppLoop::create({1, 1});
  auto host = std::make_shared<RecordingWindowHost>();
  loop->set_window_host(host);
  EXPECT_EQ(loop->window_host(), host);
  ASSERT_TRUE(host->create({"popover", "popover.html", "Tavlin", {360, 420}, std::nullopt, {}}));
  ASSERT_TRUE(host->create({"status", "status.html", "Tavlin status", {640, 680}, std::nullopt, {}}));
  Seen seen;
  const int code = loop->run(
      [&](const AppHandle& app) -> std::expected<void, std::string> {
        host->user_closes("popover");
        host->user_closes("status");
        app->post([app] { app->request_exit(0); });
        return {};
      },
      recorder(seen));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(seen.events, (std::vector<std::string>{"ready", "exit-requested", "exit-requested:0", "exit:0"}));
}

TEST(AppLoop, ATaskThatThrowsGoesToItsFailureAndTheLoopGoesOn) {
  auto loop = AppLoop::create({1, 1});
  std::string failure;
  loop->post([] { throw std::runtime_error("no such window"); }, [&](const std::string& text) { failure = text; });
  loop->post([&] { loop->request_exit(5); });
  EXPECT_EQ(loop->run({}, {}), 5);
  EXPECT_EQ(failure, "no such window");
}

TEST(AppLoopDeathTest, AnExitRequestAfterTheLoopEndedEndsTheProcessWithItsCode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto loop = AppLoop::create({1, 1});
        loop->request_exit(0);
        loop->run({}, {});
        loop->request_exit(9);
        std::this_thread::sleep_for(10s);
      },
      ::testing::ExitedWithCode(9), "");
}

TEST(AppLoopDeathTest, AFailedSetUpStepIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(AppLoop::create({1, 1})->run(
                  [](const AppHandle&) -> std::expected<void, std::string> { return std::unexpected("no index"); },
                  {}),
              ::testing::ExitedWithCode(101), "the set-up step failed: no index");
}

}  // namespace
}  // namespace tavlin::platform
