/*
 * Turns the store's records and the metered flag into the one reason that pauses a pass, taking
 * the first that applies and attaching the held files' paths to a mass deletion.
 */
#include "core/sync/engine_pause.h"

#include <utility>

namespace tavlin::sync {

DeleteDirection mass_delete_direction(std::string_view value) {
  // A value other than local_to_web, even an unknown one, reads as WebToLocal.
  return value == kMassDeleteLocalToWeb ? DeleteDirection::LocalToWeb : DeleteDirection::WebToLocal;
}

SqlResult<std::optional<PauseReason>> pause_reason(SyncEngine& engine) {
  auto held = meta_get(engine.store, kMetaMassDelete);
  if (!held) return std::unexpected(held.error());
  if (*held) {
    MassDelete reason;
    reason.direction = mass_delete_direction(**held);
    // The held files are only shown; the hold itself stands without them.
    auto rows = pending_list(engine.store, reason.direction == DeleteDirection::WebToLocal);
    if (rows) {
      for (auto& row : *rows) reason.files.push_back(std::move(row.rel));
    }
    // Stays zero when the rows could not be read, though the hold still pauses.
    reason.count = reason.files.size();
    return std::optional<PauseReason>(std::move(reason));
  }
  auto paused = meta_get(engine.store, kMetaPausedByPerson);
  if (!paused) return std::unexpected(paused.error());
  if (*paused) return std::optional<PauseReason>(ByPerson{});
  if (engine.metered_now) return std::optional<PauseReason>(Metered{});
  return std::optional<PauseReason>{};
}

}  // namespace tavlin::sync
