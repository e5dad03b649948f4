// Local moves and renames made on the web: a synced file gone from its path whose content turns up
// as a new file elsewhere in the Tavlin folder is moved or renamed on the web, instead of being
// trashed there and sent again.
#pragma once

#include "core/sync/local_tree.h"
#include "core/sync/sync_engine.h"

namespace tavlin::sync {

// The moves phase: fails only with Unreachable, SignInEnded or the store's error.
// `listed`: what a listing earlier in the pass found; without it the folder is listed now.
PassResult<void> sync_local_moves(SyncEngine& engine, const PresenceIndex* listed = nullptr);

}  // namespace tavlin::sync
