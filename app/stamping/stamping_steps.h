// Stamping in the watch loop: the context its send step, gone-files report, name backfill and status
// poll share, over one service client of the loop's own, and the failure list the windows ask for.
#pragma once

#include <nlohmann/json.hpp>

#include "app/stamping/stamping_context.h"
#include "app/stamping/watch_loop.h"

namespace tavlin::app {

// The stamping context of a watch loop: its state, clocks, lines and snapshot set-up, the loop's own
// client for the state's service address, and the platform's change notice.
StampingContext stamping_context_for(const WatchContext& watch);

// The body of the `sync_failures` command: the rows that still apply, under the index lock.
nlohmann::json sync_failures_reply(AppState& state);

}  // namespace tavlin::app
