/*
 * Keeps the tray, the notices and the open pages in step with the engine from one background
 * thread. A round reads the status, takes out dismissed notes and compares the rest with what the
 * last round left in SyncUiMemory. A changed status updates the tray, may raise notices and tells
 * the pages; an unchanged one tells the pages only when the activity signature moved or the status
 * was told elsewhere. The round reaches the tray, notices and pages through the callbacks in
 * SyncUiRound.
 */
#include "app/windows/sync_ui_loop.h"

#include <thread>

#include "app/ui/attention_filter.h"
#include "app/ui/notice_memory.h"
#include "app/ui/show_notice.h"
#include "app/ui/sync_status.h"
#include "app/ui/tray_image.h"
#include "app/windows/tray.h"
#include "core/index/prefs.h"
#include "platform/system/thread_start.h"

namespace tavlin::app {

namespace {

constexpr auto kPeriod = std::chrono::seconds(2);

std::optional<std::string> read_pref(AppState& state, std::string_view key) {
  auto index = state.index.lock();
  auto value = index::pref_get(*index, key);
  // A failed read looks like a missing key, so for "notify" both leave the notice on.
  if (!value) return std::nullopt;
  return *value;
}

// Syncing, then up to date: the files sent since the spell began and stamped, unless notify is "0".
void stamped_notice(const EngineStatus& previous, const EngineStatus& now, const SyncUiRound& round,
                    std::int64_t spell_start) {
  const auto* syncing = std::get_if<status::Syncing>(&previous);
  // The last round must have seen Syncing with files; passing through another state, such as
  // Waiting, before UpToDate gives no notice.
  if (!syncing || syncing->file_count == 0 || !std::holds_alternative<status::UpToDate>(now)) return;
  const std::uint64_t stamped = round.engine.stamped_files_sent_since(spell_start);
  if (stamped == 0) return;
  if (read_pref(round.state, "notify") == "0") return;
  round.notice("Stamped", stamped_body(stamped));
}

void status_notice(const EngineStatus& now, const SyncUiRound& round) {
  auto notice = pick_notice(round.state.notices, now);
  if (!notice) return;
  if (notice->key == "old-folders") {
    // Shown once until the note is set to "pending" again.
    auto index = round.state.index.lock();
    // Checked and marked under one lock, which is released before the notice is shown. A missing
    // or unreadable note counts as not pending.
    auto note = index::pref_get(*index, "old_folders_note");
    if (!note || *note != "pending") return;
    (void)index::pref_set(*index, "old_folders_note", "notified");
  }
  round.notice(notice->title, notice->body);
}

}  // namespace

std::uint8_t tray_state_for(const EngineStatus& status) {
  return std::visit(
      [](const auto& s) -> std::uint8_t {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, status::UpToDate>) return 0;
        else if constexpr (std::is_same_v<S, status::Waiting> || std::is_same_v<S, status::Syncing>) return 1;
        else if constexpr (std::is_same_v<S, status::SignedOut>) return 3;
        else if constexpr (std::is_same_v<S, status::Attention>) {
          // One such note among several is enough to raise the state from 2 to 3.
          for (const auto& note : s.notes)
            if (std::holds_alternative<note::MassDelete>(note) || std::holds_alternative<note::WebTrash>(note)) return 3;
          return 2;
        } else return 2;
      },
      status);
}

std::string stamped_body(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " file" : " files") + " stamped and on the web.";
}

void sync_ui_round(SyncUiMemory& memory, const SyncUiRound& round) {
  // Taken before the status is read: a page told after this read is told again next round.
  const bool told_elsewhere = take_flag(round.state.status_told_elsewhere);
  const std::int64_t round_time = round.clock();
  EngineStatus now = filter_attention(round.engine.status(), round.state.notices);
  const std::uint64_t revision = round.engine.activity_signature();
  // Taken before quiet_at moves on. With a quiet round at 100, syncing at 102 and 104 and up to
  // date at 106, files are counted from 100; the updated value would be 106 and miss them.
  const std::int64_t spell_start = memory.quiet_at;
  if (!std::holds_alternative<status::Syncing>(now)) memory.quiet_at = round_time;
  if (memory.previous && *memory.previous == now) {
    if (revision != memory.revision || told_elsewhere) round.emit_sync_status();
    memory.revision = revision;
    return;
  }
  round.show_tray(tray_state_for(now), tray_status_line(now));
  if (round.notices_on) {
    // The first round has no previous status, so it can raise a status notice but not a stamped
    // one.
    if (memory.previous) stamped_notice(*memory.previous, now, round, spell_start);
    status_notice(now, round);
  }
  round.emit_sync_status();
  memory.previous = std::move(now);
  memory.revision = revision;
}

void tell_pages_of_status(const platform::AppHandle& app, AppState& state) {
  app->emit("sync-status", nullptr);
  // The flag makes the loop tell the pages once more, even if it finds the status unchanged.
  state.status_told_elsewhere.store(true);
}

void start_sync_ui_thread(const platform::AppHandle& app, const std::shared_ptr<AppState>& state,
                          const std::shared_ptr<Engine>& engine, bool notices_on) {
  if (!engine) return;
  // The thread's copies of the shared pointers keep the engine and state alive for the references
  // in round, as the loop never ends.
  platform::start_thread_or_die({"sync-status"}, [app, state, engine, notices_on] {
    const SyncUiRound round{
        *engine,
        *state,
        notices_on,
        [&app](std::uint8_t index, const std::string& tooltip) {
          // Stored first, because update_tray_icon is given the app and not the state number.
          tray_state_index.store(index);
          update_tray_icon(app);
          set_tray_tooltip(app, tooltip);
        },
        [](std::string_view title, std::string_view body) { show_notice(title, body); },
        [&app] { app->emit("sync-status", nullptr); },
    };
    SyncUiMemory memory;
    while (true) {
      sync_ui_round(memory, round);
      std::this_thread::sleep_for(kPeriod);
    }
  });
}

}  // namespace tavlin::app
