// For the command tests: a loop with a recording window host and event sink, the state and the
// engine double registered on demand, a command table over seams the test fills, and calls whose
// every answer is kept, so a test sees how often and how each call was answered.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/command_table.h"
#include "app/popover_placement.h"
#include "platform/app_loop.h"
#include "platform/event_sink.h"
#include "platform/recording_window_host.h"
#include "testing/engine_double.h"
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

// Sets an environment variable for the life of the owner, then puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
  }
  ~ScopedEnv() { set(old_); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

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

// A program for TAVLIN_OPENER that appends its argument to a file, one line per open.
inline std::filesystem::path recording_opener(const testing::TempDir& dir, const std::filesystem::path& record) {
  const auto script = dir / "opener.sh";
  testing::write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record.string() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  return script;
}

// The lines of the opener's record once it has at least `count` of them (the opener does not wait
// for its child); fails the test after 10 s.
inline std::vector<std::string> opened_lines(const std::filesystem::path& record, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::vector<std::string> lines;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= count) return lines;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the opener was not started " << count << " time(s)";
      return lines;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace tavlin::app::test
