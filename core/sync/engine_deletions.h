// Local deletions made on the web: synced files gone from the Tavlin folder are moved to the
// Trash on the web, unless more are gone in one pass than the threshold allows. Then nothing is
// sent, syncing pauses and the person decides: go ahead, or put the files back from the web.
#pragma once

#include <string_view>
#include <vector>

#include "core/sync/local_tree.h"
#include "core/sync/sync_engine.h"

namespace tavlin::sync {

inline constexpr std::string_view kRestoreFailed = "This file could not be brought back from the web.";

// The deletions phase: fails only with Unreachable, SignInEnded or the store's error; nothing is
// trashed on the strength of entries that could not be read.
// `listed`: what a listing earlier in the pass found; without it the folder is listed now.
PassResult<void> handle_local_deletions(SyncEngine& engine, const PresenceIndex* listed = nullptr);
PassResult<void> trash_on_web(SyncEngine& engine, const std::vector<PendingRow>& items);
// Tries again each file the person chose to put back that is not back yet; one whose download
// fails stays held (with attention) for the next pass, one the web refuses is let go.
SqlResult<void> bring_back_held(SyncEngine& engine);
// restore true puts the held files back, false trashes them on the web. Nothing happens when no
// mass deletion is held; a decision whose records cannot be read or kept stops the engine's status
// with the stopped message and leaves the rest undone.
void apply_mass_delete_decision(SyncEngine& engine, bool restore);

}  // namespace tavlin::sync
