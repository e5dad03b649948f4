// What the sync engine tells the rest of the program: the state derived from its counters and
// tables, the published status record, the stamping and attention tables that feed it, and a
// guarded refresh for the time between passes.
#pragma once

#include <string_view>

#include "core/sync/sync_engine.h"

namespace tavlin::sync {

// The first that applies: stopped, signed out, paused, offline, needs attention, syncing, up to date.
SyncState current_state(SyncEngine& engine);
// Replaces the record on the engine's board and writes sync-status.json when a folder is set.
void publish_status(SyncEngine& engine);
// Drops the stamping rows whose fingerprint is stamped and counts the rest with their bytes.
void recount_stamping(SyncEngine& engine);
// Moves a pending notice of the web into the folder-level attention.
void take_service_notice(SyncEngine& engine);
// Upserts (rel, reason, the clock's time) into the attention table; failures are ignored, since the
// table only feeds the status.
void note_attention(SyncEngine& engine, std::string_view rel, std::string_view reason);
// The words a fault leaves on the status until a pass ends normally.
inline constexpr std::string_view kStoppedMessage =
    "Sync stopped: something unexpected went wrong. Tavlin will try again shortly.";
// What the fault guard around a pass or a refresh does once it caught a fault: the line on the
// standard error stream, no file in flight, the stopped message, a publication.
void stop_after_fault(SyncEngine& engine, std::string_view fault_text);
// What a pass does when it cannot read or keep its own records: the line on the standard error
// stream and in the sync log, the stopped message. The caller publishes.
void stop_after_store_failure(SyncEngine& engine, const SqlError& error);
// Recount and publish under a fault guard: true when it ran to its end.
bool refresh_status(SyncEngine& engine);
void set_pause_on_metered(SyncEngine& engine, bool on);

}  // namespace tavlin::sync
