// For the command tests: a loop with a recording window host and event sink, the state and the
// engine double registered on demand, a command table over seams the test fills, and calls whose
// every answer is kept, so a test sees how often and how each call was answered.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/commands/command_table.h"
#include "app/state/app_state.h"
#include "app/testing/engine_double.h"
#include "app/ui/popover_placement.h"
#include "platform/loop/app_loop.h"
#include "platform/loop/event_sink.h"
#include "platform/ui/recording_window_host.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::app::test {

inline constexpr const char* kWebBase = "https://web.example";

struct Outcome {
  bool resolved = false;
  nlohmann::json value;
};

// Every answer one call got, in order.
class AnswerLog {
 public:
  void add(bool resolved, const nlohmann::json& value) {
    std::lock_guard lock(mutex_);
    answers_.push_back({resolved, value});
    changed_.notify_all();
  }
  // The first answer, waited for (a task answers on another thread); fails the test after 10 s.
  Outcome first() {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return !answers_.empty(); })) {
      ADD_FAILURE() << "no answer came";
      return {false, "no answer"};
    }
    return answers_.front();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return answers_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Outcome> answers_;
};

using testing::ScopedEnv;

class CommandHarness {
 public:
  CommandHarness()
      : app(platform::AppLoop::create({2, 4})),
        host(std::make_shared<platform::RecordingWindowHost>()),
        events(std::make_shared<platform::RecordingEventSink>()),
        engine(std::make_shared<testing::EngineDouble>()),
        platform_root_("TAVLIN_PLATFORM_ROOT", (dir / "platform").string()) {
    app->set_window_host(host);
    app->set_event_sink(events);
  }

  std::shared_ptr<AppState> register_state(std::optional<std::string> credential = std::nullopt) {
    auto state = std::make_shared<AppState>(
        AppStateInit{kWebBase, dir / "data", {}, Connection{}, std::move(credential), {}});
    app->manage<AppState>(state);
    return state;
  }
  void register_engine() { app->manage<Engine>(engine); }
  void register_placement() { app->manage<PopoverPlacement>(std::make_shared<PopoverPlacement>()); }

  CommandTable& table() {
    if (!table_) table_.emplace(app, CommandTableOptions{kWebBase, seams});
    return *table_;
  }

  // Hands the call to the table; the log gets its answers. handled: what invoke_handler said.
  std::shared_ptr<AnswerLog> send(const std::string& command, nlohmann::json args = nlohmann::json::object(),
                                  const std::string& window = "popover", bool* handled = nullptr) {
    auto log = std::make_shared<AnswerLog>();
    platform::IpcCall call{command, std::move(args), window, window + ".html",
                           platform::CallAnswer(command, [log](bool ok, const nlohmann::json& v) { log->add(ok, v); })};
    const bool taken = table().invoke_handler(call);
    if (handled) *handled = taken;
    return log;
  }
  Outcome call(const std::string& command, nlohmann::json args = nlohmann::json::object(),
               const std::string& window = "popover") {
    return send(command, std::move(args), window)->first();
  }

  testing::TempDir dir;
  platform::AppHandle app;
  std::shared_ptr<platform::RecordingWindowHost> host;
  std::shared_ptr<platform::RecordingEventSink> events;
  std::shared_ptr<testing::EngineDouble> engine;
  CommandSeams seams;  // fill before the first call

 private:
  ScopedEnv platform_root_;
  std::optional<CommandTable> table_;
};

}  // namespace tavlin::app::test
