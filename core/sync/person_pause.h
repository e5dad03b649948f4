// The person's own pause of syncing: kept in the sync database until the person resumes.
#pragma once

#include "core/sync/sync_engine.h"

namespace tavlin::sync {

// Sets or clears the pause, then publishes.
void set_paused_by_person(SyncEngine& engine, bool on);
void clear_paused_by_person(SyncEngine& engine);

}  // namespace tavlin::sync
