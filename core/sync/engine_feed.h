// The web's side of a sync pass: reading the change feed from the saved cursor (new version
// numbers of content the engine already holds), within a page and time budget, and making empty
// local folders on the web, which uploads alone would never create.
#pragma once

#include "core/sync/sync_engine.h"

namespace tavlin::sync {

// The feed phase: success, the web API's error of the page that failed, or the store's error. A
// page whose versions or cursor cannot be kept is not kept at all.
PassResult<void> read_change_feed(SyncEngine& engine);
// Fails only with Unreachable, SignInEnded or the store's error.
PassResult<void> sync_empty_folders(SyncEngine& engine);

}  // namespace tavlin::sync
