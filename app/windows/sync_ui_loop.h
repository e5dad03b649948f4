// The thread "sync-status": every 2 seconds it reads the live status and the activity revision, and
// turns a change into the tray's colour and tooltip, the notices it calls for and the pages'
// "sync-status" event. One round is a function of the loop's memory; the thread only sleeps and loops.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/state/app_state.h"
#include "app/state/engine.h"
#include "base/clock.h"
#include "platform/loop/app_loop.h"

namespace tavlin::app {

struct SyncUiMemory {
  std::optional<EngineStatus> previous;
  std::uint64_t revision = 0;
  // The last round that did not see syncing (Unix seconds): the start of the syncing spell.
  std::int64_t quiet_at = 0;
};

struct SyncUiRound {
  Engine& engine;
  AppState& state;
  bool notices_on = true;
  std::function<void(std::uint8_t index, const std::string& tooltip)> show_tray;
  std::function<void(std::string_view title, std::string_view body)> notice;
  std::function<void()> emit_sync_status;
  std::function<std::int64_t()> clock = now_unix;
};

// 0 up to date, 1 waiting or syncing, 3 signed out or a deletion to decide, else 2.
std::uint8_t tray_state_for(const EngineStatus& status);
// "3 files stamped and on the web."
std::string stamped_body(std::uint64_t count);
// The "Stamped" notice after a syncing spell counts the files sent in it that are stamped, not the
// spell's syncing count, which also holds files still to look at and the pass's own placeholder.
void sync_ui_round(SyncUiMemory& memory, const SyncUiRound& round);

// The pages' "sync-status" event from outside the loop. What they read then may be a passing status
// that begins and ends between two of the loop's looks, so its next look tells them again.
void tell_pages_of_status(const platform::AppHandle& app, AppState& state);

// Starts "sync-status", detached, running sync_ui_round every 2 seconds for the life of the process.
void start_sync_ui_thread(const platform::AppHandle& app, const std::shared_ptr<AppState>& state,
                          const std::shared_ptr<Engine>& engine, bool notices_on);

}  // namespace tavlin::app
