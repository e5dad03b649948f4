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
// Upserts (rel, reason, the clock's time) into the attention table; failures are ignored.
void note_attention(SyncEngine& engine, std::string_view rel, std::string_view reason);
// Recount and publish under a fault guard: true when it ran to its end.
bool refresh_status(SyncEngine& engine);
void set_pause_on_metered(SyncEngine& engine, bool on);

}  // namespace tavlin::sync
