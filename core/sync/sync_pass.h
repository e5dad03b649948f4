// The sync engine's construction and `sync_pass`, one full pass over the Tavlin folder, the sync
// database and the web: the phases in their order, and the housekeeping around them.
#pragma once

#include <memory>

#include "core/sync/sync_engine.h"

namespace tavlin::sync {

// Builds the engine with the default hooks and every counter at zero, then publishes the status
// once. Touches neither the folder nor the web.
SyncEngine engine_new(SyncConfig config, SyncStore store, std::unique_ptr<SyncRemote> web, EngineClock clock);

// Replaces the stamping hooks, recounts the stamping rows and publishes.
SyncEngine with_stamp_hooks(SyncEngine engine, std::shared_ptr<StampHooks> hooks);
SyncEngine with_sync_log(SyncEngine engine, std::shared_ptr<SyncLog> log);
SyncEngine with_sync_now_flag(SyncEngine engine, SyncNowFlag flag);
SyncEngine with_battery_check(SyncEngine engine, BatterySaverQuestion question);
SyncEngine with_hash_pacer(SyncEngine engine, std::shared_ptr<index::HashPacer> pacer);
SyncEngine with_metered_check(SyncEngine engine, MeteredQuestion question);
SyncEngine with_pause_question(SyncEngine engine, PauseQuestion question);
SyncEngine with_recycle_bin(SyncEngine engine, RecycleBin bin);

// One full pass. Its results are the database, the folder, the counters and the published status.
void sync_pass(SyncEngine& engine);

}  // namespace tavlin::sync
