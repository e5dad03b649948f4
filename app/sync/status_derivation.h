// How the sync control turns the engine's status record and the worker's flags into the status the
// windows show. Pure steps, applied in this order by SyncControl::status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/state/engine_status.h"
#include "core/sync/sync_status.h"

namespace tavlin::app {

struct WorkerFlags;

inline constexpr std::string_view kTooDeepReason = "Folders more than 20 levels deep aren't synced.";
inline constexpr std::string_view kTooDeepForNowReason = "Folders more than one level deep aren't synced yet.";

// `progress_mark` is the most bytes left seen in this syncing spell: reset when not syncing, raised
// while syncing, and the base of the percent.
EngineStatus engine_status_of(const sync::SyncStatus& engine, std::uint64_t& progress_mark);
// One note per distinct failure, deletions first, then conflicts, then files kept here.
std::vector<Note> notes_from_failures(const std::vector<sync::FailureItem>& failures);
// Up to date only once a pass ended with nothing pending or wanted; sending shows as checking while
// sync now is recent.
EngineStatus adjusted_for_worker(EngineStatus status, const WorkerFlags& flags);
// The note about old Orvik Folders while it is "pending" or "notified".
EngineStatus with_old_folders_note(EngineStatus status, const std::optional<std::string>& note_state);
// The person's pause hides everything but signed out, attention and an upload still in flight.
EngineStatus with_person_pause(EngineStatus status, bool paused);

}  // namespace tavlin::app
