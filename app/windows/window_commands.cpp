/*
 * Gathers what the popover card and gear menu show from the account, the engine and the index, and
 * carries out the set-up and folder choices. The views put no data of their own in the state. The
 * commands that change something stop at the first failed step and answer with its error.
 */
#include "app/windows/window_commands.h"

#include "app/account/account.h"
#include "app/ui/attention_filter.h"
#include "app/ui/sync_status.h"
#include "app/windows/sync_folder_choice.h"
#include "app/windows/sync_ui_loop.h"
#include "core/index/prefs.h"
#include "core/index/send_queue.h"

namespace tavlin::app {

namespace {

constexpr std::size_t kRecentFiles = 8;

std::optional<std::string> shown_name(const AccountStatus& account) {
  // A name still held for a signed-out account is not shown.
  return account.signed_in ? account.display_name : std::nullopt;
}

std::uint64_t held_not_due(AppState& state, const DayClock& day) {
  auto index = state.index.lock();
  const auto held = index::held_versions(*index, day);
  // A failed read counts as nothing held, so the card is still built, just without a number from
  // the index.
  return held ? held->size() : 0;
}

}  // namespace

CardView popover_card(AppState& state, Engine& engine, const WindowCommandDeps& deps) {
  const auto account = account_status(state);
  const auto name = shown_name(account);
  // Dismissed notes are taken out before the card is built, so they cannot decide its state.
  const EngineStatus status = filter_attention(engine.status(), state.notices);
  const auto recent = engine.recent_files(kRecentFiles);
  CardView card = build_status_view(status, recent, name);
  card = add_stamps_tonight(std::move(card), held_not_due(state, deps.day_clock()));
  card.signed_in_as = name;
  return card;
}

std::vector<MenuItem> gear_menu(AppState& state, Engine& engine) {
  const auto account = account_status(state);
  const bool paused = std::holds_alternative<status::Paused>(engine.status());
  return menu_items(paused, shown_name(account));
}

Reply setup_finish(const platform::AppHandle& app, AppState& state, const SwitchEffects& effects,
                   const std::string& folder, bool start_with_windows, bool explorer_marks) {
  // The folder comes first: if it is refused, neither the set-up mark nor a switch is written.
  const auto moved = set_sync_folder(state, state.data_folder, folder);
  if (!moved) return std::unexpected(moved.error());
  {
    // The lock ends with this block, before set_switch is handed the same state.
    auto index = state.index.lock();
    auto done = index::pref_set(*index, "setup_done", "1");
    if (!done) return std::unexpected(done.error().text());
  }
  if (auto set = set_switch(state, effects, "start_with_windows", start_with_windows); !set)
    return std::unexpected(set.error());
  if (auto set = set_switch(state, effects, "explorer_shell", explorer_marks); !set) return std::unexpected(set.error());
  // An empty handle is allowed: set-up is then finished without an event.
  if (app) tell_pages_of_status(app, state);
  return *moved;
}

Reply prefs_change_folder(AppState& state, const std::string& folder) {
  const auto moved = set_sync_folder(state, state.data_folder, folder);
  if (!moved) return std::unexpected(moved.error());
  return folder;
}

}  // namespace tavlin::app
