/*
 * Turns an engine snapshot into a window status, then lets the worker's flags, the old-folders
 * note and the person's pause each adjust it. Every step takes the status by value and returns it
 * changed or as it was, so the order of calls decides which one wins. The only state carried
 * between calls is the progress mark, which the caller owns and passes in by reference.
 */
#include "app/sync/status_derivation.h"

#include <algorithm>

#include "app/state/sync_wire.h"
#include "app/sync/sync_worker.h"
#include "base/overloaded.h"

namespace tavlin::app {

namespace {

std::string after_last_slash(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Without a slash, find gives npos and substr then yields the whole path, so a top-level name
// comes back unchanged.
std::string before_first_slash(const std::string& path) { return path.substr(0, path.find('/')); }

// The sort rank, lowest first. Every kind not named here, such as the old-folders note, shares the
// last rank.
int order_of(const Note& note) {
  if (std::holds_alternative<note::MassDelete>(note) || std::holds_alternative<note::WebTrash>(note)) return 0;
  if (std::holds_alternative<note::Conflict>(note)) return 1;
  if (std::holds_alternative<note::NotSynced>(note)) return 2;
  return 3;
}

// Several of these can hold at once, so the order is the priority: a running transfer hides
// catching up, which hides the battery saver, which hides settling.
SyncActivity activity_of(const sync::SyncStatus& engine) {
  if (engine.transfer) return activity::Uploading{engine.transfer->name, engine.transfer->sent, engine.transfer->total};
  if (engine.catching_up) return activity::CatchingUp{};
  if (engine.waiting_on_battery > 0) return activity::BatterySaver{};
  if (engine.waiting_to_settle > 0) return activity::Settling{engine.waiting_to_settle};
  return activity::Sending{};
}

// Raising the mark before dividing keeps mark - left from going below zero. With a mark of 200 and
// 50 left, the result is 150 * 100 / 200 = 75. With nothing left there is no percent, which also
// rules out a division by zero, as any left above zero makes the mark positive.
status::Syncing syncing_of(const sync::SyncStatus& engine, const sync::Syncing& state, std::uint64_t& mark) {
  const std::uint64_t left = engine.bytes_waiting;
  mark = std::max(mark, left);
  std::optional<std::uint8_t> percent;
  if (left > 0) percent = static_cast<std::uint8_t>(std::min<std::uint64_t>((mark - left) * 100 / mark, 99));
  return {activity_of(engine), state.count, left, percent};
}

// Only a mass delete needs an answer from the person, so it becomes attention; every other reason
// shows as plain paused.
EngineStatus paused_of(const sync::Paused& paused) {
  if (const auto* mass = std::get_if<sync::MassDelete>(&paused.reason)) {
    if (mass->direction == sync::DeleteDirection::LocalToWeb)
      return status::Attention{{note::MassDelete{mass->count, mass->files}}};
    return status::Attention{{note::WebTrash{mass->count, mass->files}}};
  }
  return status::Paused{};
}

}  // namespace

EngineStatus engine_status_of(const sync::SyncStatus& engine, std::uint64_t& progress_mark) {
  // Ends the spell before the visit, so the next syncing snapshot starts again at 0 percent and
  // not against an old, larger mark.
  if (!std::holds_alternative<sync::Syncing>(engine.state)) progress_mark = 0;
  return std::visit(
      Overloaded{
          [&](const sync::UpToDate&) -> EngineStatus { return status::UpToDate{engine.synced_files}; },
          [&](const sync::Syncing& s) -> EngineStatus { return syncing_of(engine, s, progress_mark); },
          [](const sync::Paused& p) -> EngineStatus { return paused_of(p); },
          [&](const sync::Offline&) -> EngineStatus { return status::Offline{engine.changes_while_offline}; },
          [](const sync::SignedOut&) -> EngineStatus { return status::SignedOut{}; },
          [](const sync::NeedsAttention& a) -> EngineStatus { return status::Attention{notes_from_failures(a.files)}; },
          [](const sync::Stopped& s) -> EngineStatus { return status::Attention{{note::NotSynced{"Tavlin", s.reason}}}; },
      },
      engine.state);
}

std::vector<Note> notes_from_failures(const std::vector<sync::FailureItem>& failures) {
  std::vector<Note> notes;
  for (const auto& failure : failures) {
    Note made;
    // A web copy marks a conflict and is tested first, whatever the reason says. The too-deep
    // reasons keep just the top folder, so many files under "a" fold into one note by the
    // duplicate check below.
    if (failure.web_copy)
      made = note::Conflict{after_last_slash(failure.path), after_last_slash(*failure.web_copy)};
    else if (failure.reason == kTooDeepReason || failure.reason == kTooDeepForNowReason)
      made = note::NotSynced{before_first_slash(failure.path), failure.reason};
    else
      made = note::NotSynced{failure.path.empty() ? "Tavlin" : failure.path, failure.reason};
    if (std::ranges::find(notes, made) == notes.end()) notes.push_back(std::move(made));
  }
  // Stable, so notes of equal rank keep the order in which the engine listed the failures.
  std::ranges::stable_sort(notes, {}, order_of);
  return notes;
}

EngineStatus adjusted_for_worker(EngineStatus status, const WorkerFlags& flags) {
  if (std::holds_alternative<status::UpToDate>(status)) {
    if (flags.pending_count > 0 || !flags.pass_done || flags.pass_wanted) return status::Waiting{flags.pending_count};
  } else if (auto* syncing = std::get_if<status::Syncing>(&status)) {
    // Only these two activities give way to checking; catching up, the battery saver and settling
    // stay visible even just after sync now.
    const bool sending = std::holds_alternative<activity::Sending>(syncing->activity) ||
                         std::holds_alternative<activity::Uploading>(syncing->activity);
    if (sending && flags.sync_now_recent) syncing->activity = activity::Checking{};
  }
  return status;
}

EngineStatus with_old_folders_note(EngineStatus status, const std::optional<std::string>& note_state) {
  // An empty optional differs from both texts, so an unset note returns here too.
  if (note_state != kOldFoldersPending && note_state != kOldFoldersNotified) return status;
  if (std::holds_alternative<status::UpToDate>(status)) return status::Attention{{note::OldFolders{}}};
  if (auto* attention = std::get_if<status::Attention>(&status)) {
    // Keeps the step repeatable: a status that already carries the note does not get a second one.
    const bool has = std::ranges::any_of(attention->notes, [](const Note& n) { return std::holds_alternative<note::OldFolders>(n); });
    if (!has) attention->notes.push_back(note::OldFolders{});
  }
  return status;
}

EngineStatus with_person_pause(EngineStatus status, bool paused) {
  if (!paused || std::holds_alternative<status::SignedOut>(status) || std::holds_alternative<status::Attention>(status))
    return status;
  // An upload stops at its next part: until then it is shown, not hidden behind "Paused".
  if (const auto* syncing = std::get_if<status::Syncing>(&status);
      syncing != nullptr && std::holds_alternative<activity::Uploading>(syncing->activity))
    return status;
  return status::Paused{};
}

}  // namespace tavlin::app
