// Why a pass is paused: a held mass deletion waiting for the person's decision, the person's own
// pause, or a metered connection under the setting, in that order.
#pragma once

#include <optional>
#include <string_view>

#include "core/sync/sync_engine.h"

namespace tavlin::sync {

// The value of sync_meta's mass_delete key for deletions made here and held before the web.
inline constexpr std::string_view kMassDeleteLocalToWeb = "local_to_web";

DeleteDirection mass_delete_direction(std::string_view value);
// None when nothing pauses; a pause whose records cannot be read is the store's error, never "not paused".
SqlResult<std::optional<PauseReason>> pause_reason(SyncEngine& engine);

}  // namespace tavlin::sync
